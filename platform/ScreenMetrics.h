#pragma once

// What the image library needs to know about the screen. Answers are read once
// from the X server named by DISPLAY; without a display the screen is taken to be
// a 96-dpi true-colour one.
namespace platform {

// Logical pixels per inch of the screen (Xft.dpi when the desktop sets it, else 96).
int ScreenPixelsPerInch();

// True when the screen shows colours through a hardware palette (PseudoColor and
// similar visuals). Never the case on current X11 desktops.
bool ScreenIsPaletteBased();

// Lets tests take either answer without a server that has such a screen.
void OverrideScreenMetrics(int PixelsPerInch, bool PaletteBased);
void ResetScreenMetrics();

} // namespace platform
