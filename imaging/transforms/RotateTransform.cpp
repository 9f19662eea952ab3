#include "imaging/transforms/RotateTransform.h"

#include "imaging/Exceptions.h"
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTile = 64; // quarter turns move 64 x 64 blocks to stay in the cache

int WholeDegrees(double Angle) {
    // Whole when the angle written with three decimals lies within 0.005 of its
    // rounded value; 90.0004 is whole, 90.01 is not.
    char text[512];
    std::snprintf(text, sizeof text, "%.3f", Angle);
    const double a3 = std::strtod(text, nullptr);
    const double r = RoundHalfEven(Angle);
    if (!(std::fabs(r - a3) < 0.005))
        return -1;
    double k = std::fmod(r, 360.0); // exact, and equal to (R + 360) mod 360 after the fix-up
    while (k < 0)
        k += 360.0;
    return static_cast<int>(k);
}

} // namespace

int TRotateTransform::QuarterTurnOf(double Angle) {
    const int k = WholeDegrees(Angle);
    return (k == 0 || k == 90 || k == 180 || k == 270) ? k : -1;
}

void TRotateTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    if (!std::isfinite(Angle))
        throw ELumivorError("Invalid rotation angle");
    StartProgress();
    switch (WholeDegrees(Angle)) {
    case 0:
        Dest.Assign(&Source);
        break;
    case 90:
        Rotate90(Source, Dest);
        break;
    case 180:
        Rotate180(Source, Dest);
        break;
    case 270:
        Rotate270(Source, Dest);
        break;
    default:
        RotateArbitrary(Source, Dest);
        break;
    }
    EndProgress();
}

// (x, y) goes to (H - 1 - y, x) for a clockwise quarter turn and to (y, W - 1 - x)
// for a counter-clockwise one. Progress once per source row. A band of source rows
// fills a band of destination columns, so formats with several pixels a byte stay on
// one thread.
static void QuarterTurn(const std::function<void(int)>& RowDone, const TDibGraphic& Source,
                        TDibGraphic& Dest, bool Clockwise) {
    const int w = Source.Width(), h = Source.Height();
    NewImageLike(Source, Dest, h, w);
    const int64_t parallelWidth = Source.BitCount() >= 8 ? w : 0;
    WithPixelOps(Source.ImageFormat(), [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            h, parallelWidth,
            [&](int y0, int y1) {
                // Row r of a bottom-up image is the top row minus r strides.
                uint8_t* const dstTop = Dest.ScanLine(0);
                const ptrdiff_t stride = Dest.BytesPerLine();
                for (int x0 = 0; x0 < w; x0 += kTile) {
                    const int x1 = std::min(w, x0 + kTile);
                    for (int y = y0; y < y1; ++y) {
                        const uint8_t* src = Source.ScanLine(y);
                        const int dx = Clockwise ? h - 1 - y : y;
                        for (int x = x0; x < x1; ++x)
                            Ops::Set(dstTop - (Clockwise ? x : w - 1 - x) * stride, dx,
                                     Ops::Get(src, x));
                    }
                }
            },
            RowDone, kTile);
    });
}

void TRotateTransform::Rotate90(const TDibGraphic& Source, TDibGraphic& Dest) {
    const int h = Source.Height();
    QuarterTurn([&](int y) { Progress(y, 0, h - 1); }, Source, Dest, true);
}

void TRotateTransform::Rotate270(const TDibGraphic& Source, TDibGraphic& Dest) {
    const int h = Source.Height();
    QuarterTurn([&](int y) { Progress(y, 0, h - 1); }, Source, Dest, false);
}

void TRotateTransform::Rotate180(const TDibGraphic& Source, TDibGraphic& Dest) {
    const int w = Source.Width(), h = Source.Height();
    NewImageLike(Source, Dest, w, h);
    WithPixelOps(Source.ImageFormat(), [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            h, w,
            [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* src = Source.ScanLine(y);
                    uint8_t* dst = Dest.ScanLine(h - 1 - y);
                    for (int x = 0; x < w; ++x)
                        Ops::Set(dst, w - 1 - x, Ops::Get(src, x));
                }
            },
            [&](int y) { Progress(y, 0, h - 1); });
    });
}

void TRotateTransform::RotateArbitrary(const TDibGraphic& Source, TDibGraphic& Dest) {
    const int w = Source.Width(), h = Source.Height();
    const double theta = Angle * M_PI / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const int cx = w / 2, cy = h / 2;

    // The corners turned forward give the size of the result.
    const int corners[4][2] = {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0] - cx, y = corners[i][1] - cy;
        const double xr = RoundHalfEven(x * c - y * s + cx);
        const double yr = RoundHalfEven(x * s + y * c + cy);
        if (i == 0 || xr < minX)
            minX = xr;
        if (i == 0 || xr > maxX)
            maxX = xr;
        if (i == 0 || yr < minY)
            minY = yr;
        if (i == 0 || yr > maxY)
            maxY = yr;
    }
    const int dw = static_cast<int>(maxX - minX + 1), dh = static_cast<int>(maxY - minY + 1);
    NewImageLike(Source, Dest, dw, dh);

    // Inverse mapping: every destination pixel looks up its source pixel.
    const double ci = std::cos(-theta), si = std::sin(-theta);
    const TImageFormat format = Source.ImageFormat();
    // SetPixel of the background stores the nearest palette entry on palette images.
    const uint32_t background =
        format == ifTrueColor
            ? (BackgroundColor & 0xFFFFFF)
            : uint32_t(StoredIndex(format, NearestPaletteIndex(Dest.LogPalette,
                                                               BackgroundColor & 0xFFFFFF)));
    WithPixelOps(format, [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            dh, dw,
            [&](int y0, int y1) {
                const uint8_t* const srcTop = Source.ScanLine(0);
                const ptrdiff_t stride = Source.BytesPerLine();
                for (int y = y0; y < y1; ++y) {
                    uint8_t* dst = Dest.ScanLine(y);
                    const double dy = y - dh / 2;
                    for (int x = 0; x < dw; ++x) {
                        const double dx = x - dw / 2;
                        double sx = RoundHalfEven(dx * ci - dy * si + cx);
                        double sy = RoundHalfEven(dx * si + dy * ci + cy);
                        if (sx == w)
                            sx = w - 1;
                        if (sy == h)
                            sy = h - 1;
                        if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                            Ops::Set(dst, x, background);
                        else
                            Ops::Set(dst, x, Ops::Get(srcTop - ptrdiff_t(sy) * stride, int(sx)));
                    }
                }
            },
            [&](int y) { Progress(y, 0, dh - 1); });
    });
}
