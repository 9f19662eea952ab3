#pragma once

#include "imaging/Types.h"

// The hue-saturation-lightness model of the brightness and contrast transforms, each
// component a single-precision number: H in 0..1 (-1 for no hue), S and L in 0..1.
// All intermediate values are single precision as well.
struct THsl {
    float H;
    float S;
    float L;
};

THsl RgbToHsl(TColor Color);
// The colour of Hsl; the top byte of Carry (bits 24 to 31) is kept.
TColor HslToRgb(const THsl& Hsl, TColor Carry = 0);

// The lightness limits of both transforms: above 1 is 1; below 0, or not a number, is 0.
inline float ClampLightness(double L) {
    if (L > 1.0)
        return 1.0f;
    if (!(L >= 0.0))
        return 0.0f;
    return static_cast<float>(L);
}
