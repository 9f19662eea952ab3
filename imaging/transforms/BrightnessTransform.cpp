/*
 * Brightens or darkens an image by shifting each colour's HSL lightness. Apply hands Adjust to
 * AdjustColors, which maps every pixel or palette entry in place and reports progress per row.
 * ApplyOnDest copies the source and then adjusts the copy.
 */
#include "imaging/transforms/BrightnessTransform.h"

#include "imaging/transforms/ColorAdjust.h"
#include "imaging/transforms/HslColor.h"

#include <algorithm>
#include <cmath>

void TBrightnessTransform::SetPercent(double Value) {
    m_Percent = std::isnan(Value) ? 0.0 : std::clamp(Value, -100.0, 100.0);
}

TColor TBrightnessTransform::Adjust(TColor Color) const {
    THsl hsl = RgbToHsl(Color);
    // Percent / 100 is added to the lightness, so Percent 5 turns L 0.5 into 0.55. ClampLightness
    // bounds the result.
    hsl.L = ClampLightness(double(hsl.L) + m_Percent / 100.0);
    return HslToRgb(hsl, Color);
}

void TBrightnessTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    Dest.Assign(&Source);
    Apply(Dest);
}

void TBrightnessTransform::Apply(TDibGraphic& Graphic) {
    if (Graphic.IsEmpty())
        return;
    StartProgress();
    const int h = Graphic.Height();
    AdjustColors(Graphic, [this](TColor c) { return Adjust(c); },
                 [&](int y) { Progress(y, 0, h - 1); });
    EndProgress();
}
