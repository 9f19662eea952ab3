/*
 * Applies a colour mapping to a whole image in place. True-colour images are processed band by
 * band through RunRowBands, each pixel's bytes going to a TColor and back. Other formats map all
 * 256 palette entries once to stored values, then rewrite every pixel's index row by row through
 * the format's pixel operations.
 */
#include "imaging/transforms/ColorAdjust.h"

#include "imaging/transforms/TransformSupport.h"

void AdjustColors(TDibGraphic& Graphic, const std::function<TColor(TColor)>& Adjust,
                  const std::function<void(int)>& RowDone) {
    const int w = Graphic.Width(), h = Graphic.Height();
    const TImageFormat format = Graphic.ImageFormat();
    if (format == ifTrueColor) {
        RunRowBands(
            h, w,
            [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    uint8_t* p = Graphic.ScanLine(y);
                    for (int x = 0; x < w; ++x, p += 3) {
                        // True-colour scan lines hold blue, green and red in that order, hence the
                        // reversed byte indices.
                        const TColor c = Adjust(RGBToColor(p[2], p[1], p[0]));
                        p[0] = BlueOf(c);
                        p[1] = GreenOf(c);
                        p[2] = RedOf(c);
                    }
                }
            },
            RowDone);
        return;
    }
    // A palette image has at most 256 colours: work out once what each index becomes.
    int remap[256];
    // The mask keeps only the 24 colour bits before the nearest entry is sought. The table covers
    // all 256 entries even for formats with fewer index values.
    for (int i = 0; i < 256; ++i)
        remap[i] = StoredIndex(format, NearestPaletteIndex(Graphic.LogPalette,
                                                           Adjust(PaletteEntryColor(
                                                               Graphic.LogPalette.palPalEntry[i])) &
                                                               0xFFFFFF));
    WithPixelOps(format, [&](auto ops) {
        using Ops = decltype(ops);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = Graphic.ScanLine(y);
            for (int x = 0; x < w; ++x)
                Ops::Set(row, x, uint32_t(remap[Ops::Get(row, x)]));
            RowDone(y);
        }
    });
}
