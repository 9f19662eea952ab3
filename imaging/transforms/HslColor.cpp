/*
 * Converts colours between RGB bytes and the single-precision HSL model: RgbToHsl derives
 * lightness, saturation and a hue in sixths, and HslToRgb picks the hue's sextant and rebuilds the
 * channels from the two levels m1 and m2.
 */
#include "imaging/transforms/HslColor.h"

#include "imaging/ImageFormat.h"
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cmath>

THsl RgbToHsl(TColor Color) {
    const int r = RedOf(Color), g = GreenOf(Color), b = BlueOf(Color);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    THsl hsl;
    hsl.L = float(mx + mn) / 510.0f;
    // Equal channels are a grey, so there is no hue (-1) and no saturation, and L alone carries
    // the level.
    if (mx == mn) {
        hsl.H = -1.0f;
        hsl.S = 0.0f;
        return hsl;
    }
    const float M = float(mx) / 255.0f, m = float(mn) / 255.0f, d = M - m;
    hsl.S = hsl.L <= 0.5f ? d / (M + m) : d / (2.0f - M - m);
    const float rr = (M - float(r) / 255.0f) / d;
    const float gg = (M - float(g) / 255.0f) / d;
    const float bb = (M - float(b) / 255.0f) / d;
    float h;
    // Hue runs in sixths with red at both ends: pure red (255, 0, 0) gives L 0.5, S 1 and h = 5 +
    // 1 = 6, so H = 1.0.
    if (r == mx)
        h = g == mn ? 5.0f + bb : 1.0f - gg;
    else if (g == mx)
        h = b == mn ? 1.0f + rr : 3.0f - bb;
    else
        h = r == mn ? 3.0f + gg : 5.0f - rr;
    hsl.H = h / 6.0f;
    return hsl;
}

namespace {

inline TColor Channel(float Value) {
    const float v = RoundHalfEven(Value * 255.0f);
    return TColor(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : int(v)));
}

} // namespace

TColor HslToRgb(const THsl& Hsl, TColor Carry) {
    const float L = Hsl.L, S = Hsl.S;
    const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
    const TColor top = Carry & 0xFF000000u;
    // Greys round halves upward with trunc(x + 0.5), while Channel rounds halves to even.
    if (S == 0.0f || Hsl.H == -1.0f) {
        const float t = std::trunc(L * 255.0f + 0.5f);
        const TColor v = TColor(t <= 0.0f ? 0 : (t >= 255.0f ? 255 : int(t)));
        return top | (v << 16) | (v << 8) | v;
    }
    const float m1 = 2.0f * L - m2;
    const float h6 = 6.0f * Hsl.H;
    const int k = int(std::trunc(h6));
    const float f = h6 - float(k);
    const float rising = m1 + (m2 - m1) * f, falling = m2 - (m2 - m1) * f;
    float r, g, b;
    switch (k) {
    case 1:
        r = falling, g = m2, b = m1;
        break;
    case 2:
        r = m1, g = m2, b = rising;
        break;
    case 3:
        r = m1, g = falling, b = m2;
        break;
    case 4:
        r = rising, g = m1, b = m2;
        break;
    case 5:
        r = m2, g = m1, b = falling;
        break;
    // For H = 1.0, L 0.5 and S 1: m2 = 1, m1 = 0, k = 6 falls to this case with f = 0, giving
    // (255, 0, 0) back.
    default:
        r = m2, g = rising, b = m1;
        break;
    }
    return top | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
}
