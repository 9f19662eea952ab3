#pragma once

// Turns the frames a SANE device sends for one page into a packed DIB, the native
// image of our TWAIN sources. Qt-free and SANE-free so that tests and the fuzz
// target feed it any bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scan {

// The values of SANE_Frame.
enum TSaneFrameKind : int { sfGray = 0, sfRgb = 1, sfRed = 2, sfGreen = 3, sfBlue = 4 };

// One frame as sane_get_parameters describes it, and its bytes: rows top to bottom,
// BytesPerLine each. Lines may be -1 (unknown in advance): then the data decide.
struct TSaneFrame {
    int Kind = sfGray;
    int BytesPerLine = 0;
    int PixelsPerLine = 0;
    int Lines = 0;
    int Depth = 8; // bits per sample: 1, 8 or 16 (16-bit samples in the machine's order)
    std::vector<uint8_t> Data;
};

// The page as a packed DIB: the 40-byte header, the colour table and the rows
// bottom-up, each padded to 4 bytes. BitCount is what the source promised: 1 (index 0
// black, 1 white), 4 or 8 (grey ramps) or 24 (blue, green, red). Grey data become 1
// bit by a threshold at half scale; colour data are never reduced to grey.
// Resolutions are in dots per inch. Raises std::invalid_argument for frames that do
// not fit together or hold too few bytes.
std::vector<uint8_t> SaneFramesToDib(const std::vector<TSaneFrame>& Frames, int BitCount, int XDpi,
                                     int YDpi);

// Bytes a packed DIB of these dimensions takes; 0 when it would not fit in 2 GiB.
size_t PackedDibSize(int Width, int Height, int BitCount);

} // namespace scan
