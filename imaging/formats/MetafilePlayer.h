#pragma once

#include <cstdint>
#include <vector>

class QPainter;

// Our player for Windows metafiles (placeable or not) and enhanced metafiles: the
// picture's size, and its records drawn with QPainter. Plays the bitmap records
// (stretch-DIB, bit-block and stretch-block transfers, DIB to device) and the common
// drawing records (lines, polygons, Bezier curves, rectangles, ellipses, text, pixels,
// pens, brushes, fonts, mapping modes, window and viewport, world transforms, saved
// states); records it does not know are skipped. Every read is checked against the
// record's own length, so a damaged record is skipped or ends the play, never read
// past. Text needs fonts, so it is drawn only inside a QGuiApplication.
namespace metafile {

struct TPicture {
    bool Enhanced = false;
    int Width = 0; // pixels at 96 dpi
    int Height = 0;
    std::vector<uint8_t> Data; // the whole file
};

// Raises EInvalidGraphic "Metafile is not valid" when Data is neither kind or has no
// usable size.
TPicture Parse(std::vector<uint8_t> Data);

// Draws the picture into (0, 0, Picture.Width, Picture.Height) of Painter.
void Play(const TPicture& Picture, QPainter& Painter);

// Pixels per inch the sizes are given in.
constexpr int kReferenceDpi = 96;

} // namespace metafile
