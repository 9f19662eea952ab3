/*
 * Raises or lowers contrast by moving each colour's lightness relative to a sine S-curve. Apply
 * runs Adjust over the image through AdjustColors. ApplyOnDest copies the source and adjusts the
 * copy.
 */
#include "imaging/transforms/ContrastTransform.h"

#include "imaging/transforms/ColorAdjust.h"
#include "imaging/transforms/HslColor.h"

#include <cmath>

TColor TContrastTransform::Adjust(TColor Color) const {
    // Factor 5 gives k = 1, so L moves half the distance to the curve. For example, L 0.75 has
    // curve value 0.854 and becomes 0.802.
    const double k = Increase ? Factor / 5.0 : -(Factor / 5.0);
    THsl hsl = RgbToHsl(Color);
    const double L = hsl.L;
    const double t = (L - 0.5) * M_PI;
    hsl.L = ClampLightness(L + ((std::sin(t) + 1.0) * 0.5 - L) * k * 0.5);
    return HslToRgb(hsl, Color);
}

void TContrastTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    Dest.Assign(&Source);
    Apply(Dest);
}

void TContrastTransform::Apply(TDibGraphic& Graphic) {
    if (Graphic.IsEmpty())
        return;
    StartProgress();
    const int h = Graphic.Height();
    AdjustColors(Graphic, [this](TColor c) { return Adjust(c); },
                 [&](int y) { Progress(y, 0, h - 1); });
    EndProgress();
}
