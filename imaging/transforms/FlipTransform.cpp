/*
 * Mirrors images into a new image of the same size and format. The horizontal flip reverses each
 * row's pixels through the format's pixel accessors, one row band at a time, and the vertical flip
 * copies whole rows in reverse order. Both hand a call whose Source and Dest are one object to
 * Apply, which builds into a temporary and calls back with two objects. Both return a plain copy
 * when the flipped side is one pixel or less.
 */
#include "imaging/transforms/FlipTransform.h"

#include "imaging/transforms/TransformSupport.h"

#include <cstring>

void TFlipHorizontalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    if (w <= 1) {
        Dest.Assign(&Source);
        return;
    }
    StartProgress();
    NewImageLike(Source, Dest, w, h);
    WithPixelOps(Source.ImageFormat(), [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            h, w,
            [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* src = Source.ScanLine(y);
                    uint8_t* dst = Dest.ScanLine(y);
                    // With w = 4, pixel 0 lands at 3 and pixel 3 lands at 0.
                    for (int x = 0; x < w; ++x)
                        Ops::Set(dst, w - 1 - x, Ops::Get(src, x));
                }
            },
            [&](int y) { Progress(y, 0, h - 1); });
    });
    EndProgress();
}

void TFlipVerticalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    if (h <= 1) {
        Dest.Assign(&Source);
        return;
    }
    StartProgress();
    NewImageLike(Source, Dest, w, h);
    // Whole rows move at once (the padding bytes are zero in both images); the
    // progress of the columns follows.
    for (int y = 0; y < h; ++y)
        std::memcpy(Dest.ScanLine(h - 1 - y), Source.ScanLine(y), size_t(Source.BytesPerLine()));
    for (int x = 0; x < w; ++x)
        Progress(x, 0, w - 1);
    EndProgress();
}
