#pragma once

#include <QIcon>

// The glyphs of the viewer's toolbar buttons, drawn here (our own artwork, 16 x 16).
enum TToolbarGlyph { tgOpen, tgSave, tgPrint, tgScan, tgCopy, tgPaste };

QIcon ToolbarGlyph(TToolbarGlyph Glyph);
