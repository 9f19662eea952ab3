/*
 * Converts an image to grey using integer weights derived from the three factors. ApplyOnDest
 * builds a GrayFormat destination, precomputes the stored value for each grey level and the
 * weighted products for each channel byte, then fills rows in bands. Non-true-colour sources are
 * first read as blue-green-red rows. GrayOf gives the same level for a single colour.
 */
#include "imaging/transforms/ConvertToGrayTransform.h"

#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// rnd(Factor * 1000), kept where the sums of three weights times 255 fit in 64 bits;
// not a number gives 0.
int64_t WeightOf(double Factor) {
    // For example, the default 0.299 becomes weight 299.
    const double w = RoundHalfEven(Factor * 1000.0);
    if (std::isnan(w))
        return 0;
    // Clamping to 32 bits keeps three weights times 255 within 64 bits.
    return int64_t(std::clamp(w, -2147483648.0, 2147483647.0));
}

} // namespace

// With the default weights white sums to 255000, giving 255, and pure red sums to 76245, giving
// 76. The division truncates toward zero.
int TConvertToGrayTransform::GrayOf(TColor Color) const {
    const int64_t sum = WeightOf(RedFactor) * RedOf(Color) + WeightOf(GreenFactor) * GreenOf(Color) +
                        WeightOf(BlueFactor) * BlueOf(Color);
    // Negative weights could give a negative level: no colour has one.
    return int(std::clamp<int64_t>(sum / 1000, 0, 255));
}

void TConvertToGrayTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    StartProgress();
    const int w = Source.Width(), h = Source.Height();
    Dest.NewImage(w, h, GrayFormat, nullptr, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));
    // What SetPixel stores for each grey level.
    uint32_t stored[256];
    // For true colour the grey TColor is stored as is. Otherwise it is the index of the nearest
    // entry in the palette that NewImage gave Dest.
    for (int g = 0; g < 256; ++g) {
        const TColor grey = RGBToColor(uint8_t(g), uint8_t(g), uint8_t(g));
        stored[g] = GrayFormat == ifTrueColor
                        ? grey
                        : uint32_t(StoredIndex(GrayFormat, NearestPaletteIndex(Dest.LogPalette, grey)));
    }
    // Products are precomputed per byte value so the inner loop needs only three lookups.
    int64_t wr[256], wg[256], wb[256];
    for (int i = 0; i < 256; ++i) {
        wr[i] = WeightOf(RedFactor) * i;
        wg[i] = WeightOf(GreenFactor) * i;
        wb[i] = WeightOf(BlueFactor) * i;
    }
    const bool direct = Source.ImageFormat() == ifTrueColor;
    WithPixelOps(GrayFormat, [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            h, w,
            [&](int y0, int y1) {
                // Each band has its own conversion buffer, so bands never share one. Direct
                // sources read the scan line itself and need none.
                std::vector<uint8_t> line(direct ? 0 : size_t(w) * 3);
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* p = Source.ScanLine(y);
                    if (!direct) {
                        ReadRowBgr(Source, y, line.data());
                        p = line.data();
                    }
                    uint8_t* out = Dest.ScanLine(y);
                    for (int x = 0; x < w; ++x, p += 3) {
                        // p[2] is red and p[0] is blue, because rows are in blue-green-red order.
                        const int64_t g = std::clamp<int64_t>((wr[p[2]] + wg[p[1]] + wb[p[0]]) / 1000, 0, 255);
                        Ops::Set(out, x, stored[g]);
                    }
                }
            },
            [&](int y) { Progress(y, 0, h - 1); });
    });
    EndProgress();
}
