#pragma once

#include <string>

class TDibGraphic;

// Entry points of the annotations for the program and the command line.

// Makes the image scroll box use TAnnotationMouseHandler in annotate mode. Call once at
// start, before a scroll box switches to that mode.
void RegisterAnnotationHandler();

// The screen's logical pixels per inch (96 without a screen).
int ScreenPixelsPerInch();

// Graphic becomes true colour with the marks of Annotations drawn into its pixels as
// "Make annotations permanent" draws them (a QGuiApplication must exist for the texts).
// A string that cannot be read raises its error and leaves Graphic unchanged.
void BurnAnnotations(TDibGraphic& Graphic, const std::string& Annotations);
