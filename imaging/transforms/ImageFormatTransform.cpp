/*
 * Converts an image to TargetFormat. For the palette targets it first settles the palette (an
 * optimised build, the stored Palette or the format default), caps it at the target's entry count
 * and creates Dest with it. A TNearestColorMap over Dest's palette then picks indices, either with
 * Floyd-Steinberg diffusion one row after another or pixel by pixel in row bands.
 */
#include "imaging/transforms/ImageFormatTransform.h"

#include "imaging/LvMisc.h"
#include "imaging/OptimizedPalette.h"
#include "imaging/transforms/NearestColorMap.h"
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

void TImageFormatTransform::Apply(TDibGraphic& Graphic) {
    if (Graphic.ImageFormat() != TargetFormat)
        TImageTransform::Apply(Graphic);
}

namespace {

inline int Clamp255(int V) { return V < 0 ? 0 : (V > 255 ? 255 : V); }

} // namespace

void TImageFormatTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    StartProgress();
    const TLogPalette* palette = nullptr;
    TLogPalette usable;
    // Only the 16- and 256-colour targets pass a palette to NewImage; all other targets pass
    // nullptr.
    if (TargetFormat == ifColor16 || TargetFormat == ifColor256) {
        const int colours = TargetFormat == ifColor16 ? 16 : 256;
        if (Quantize) {
            // The palette build takes the first half of the progress when dithering follows.
            const int64_t max = Dither ? 200 : 99;
            TLumivorProgressEvent relay;
            if (OnProgress)
                relay = [this, max](TObject*, uint8_t p) { Progress(p, 0, max); };
            int buildPercent = 255;
            BuildOptimizedPalette(Source, Palette, colours, buildPercent, relay);
        } else if (Palette.palNumEntries == 0) {
            Palette = *DefaultPalette(TargetFormat);
        }
        usable = Palette;
        // A 256-entry Palette used for ifColor16 keeps only its first 16 entries.
        usable.palNumEntries = uint16_t(std::min<int>(usable.palNumEntries, colours));
        palette = &usable;
    }
    const int w = Source.Width(), h = Source.Height();
    Dest.NewImage(w, h, TargetFormat, palette, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));

    std::unique_ptr<TNearestColorMap> map;
    // Only ifTrueColor goes without a map; every other target looks indices up in the palette
    // NewImage gave Dest.
    if (TargetFormat != ifTrueColor)
        map = std::make_unique<TNearestColorMap>(Dest.LogPalette);
    const TImageFormat format = TargetFormat;

    WithPixelOps(format, [&](auto ops) {
        using Ops = decltype(ops);
        if (Dither && format != ifTrueColor) {
            // Floyd-Steinberg, one row at a time, top to bottom, left to right. work
            // holds the current row, carry what it passes down to the next one.
            std::vector<int> work[3], carry[3];
            for (int c = 0; c < 3; ++c) {
                work[c].assign(size_t(w), 0);
                carry[c].assign(size_t(w), 0);
            }
            std::vector<uint8_t> line(size_t(w) * 3);
            const TPaletteEntry* entries = Dest.LogPalette.palPalEntry;
            for (int y = 0; y < h; ++y) {
                ReadRowBgr(Source, y, line.data());
                // Channels in red, green, blue order; line is blue-green-red.
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The working value is the source channel plus the error carried from the
                        // row above, clamped to 0..255; the carry slot is then cleared for the
                        // next row.
                        work[c][size_t(x)] = Clamp255(carry[c][size_t(x)] + line[size_t(x) * 3 + 2 - c]);
                        carry[c][size_t(x)] = 0;
                    }
                uint8_t* row = Dest.ScanLine(y);
                auto put = [&](int x) {
                    const int index = StoredIndex(
                        format, map->IndexOf(uint8_t(work[0][size_t(x)]), uint8_t(work[1][size_t(x)]),
                                             uint8_t(work[2][size_t(x)])));
                    Ops::Set(row, x, uint32_t(index));
                    return index;
                };
                put(0);
                // Only pixels 1 to w - 2 spread their error; the first and last pixels are written
                // by put alone. With err = -5, the right neighbour gets 7 * -5 / 16 = -2, since
                // integer division truncates toward zero.
                for (int x = 1; x < w - 1; ++x) {
                    const TPaletteEntry& e = entries[put(x)];
                    const int stored[3] = {e.peRed, e.peGreen, e.peBlue};
                    for (int c = 0; c < 3; ++c) {
                        const int err = work[c][size_t(x)] - stored[c];
                        int& next = work[c][size_t(x) + 1];
                        // The right neighbour's share goes into work, so it counts later in this
                        // same row; the other three shares go into carry for the row below.
                        next = Clamp255(next + 7 * err / 16);
                        int& left = carry[c][size_t(x) - 1];
                        left = Clamp255(left + 3 * err / 16);
                        int& down = carry[c][size_t(x)];
                        down = Clamp255(down + 5 * err / 16);
                        int& right = carry[c][size_t(x) + 1];
                        right = Clamp255(right + err / 16);
                    }
                }
                if (w > 1)
                    put(w - 1);
                // After a palette build, rows map onto the second half: with h = 101, y = 0
                // reports 50 of 100 and y = 100 reports 100.
                if (Quantize)
                    Progress(y + (h - 1 - y) / 2, 0, h - 1);
                else
                    Progress(y, 0, h - 1);
            }
            return;
        }
        // Each pixel takes the nearest colour the target holds.
        RunRowBands(
            h, w,
            [&](int y0, int y1) {
                std::vector<uint8_t> line(size_t(w) * 3);
                for (int y = y0; y < y1; ++y) {
                    uint8_t* row = Dest.ScanLine(y);
                    // Without a map the target is true colour, so the converted blue-green-red row
                    // is itself the output row.
                    if (!map) {
                        ReadRowBgr(Source, y, row);
                        continue;
                    }
                    ReadRowBgr(Source, y, line.data());
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = &line[size_t(x) * 3];
                        Ops::Set(row, x, uint32_t(StoredIndex(format, map->IndexOf(p[2], p[1], p[0]))));
                    }
                }
            },
            nullptr);
    });
    EndProgress();
}
