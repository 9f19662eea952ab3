#pragma once

#include "imaging/transforms/ImageTransform.h"

// Raises or lowers the lightness of every pixel by Percent per cent of full lightness,
// in place and in the image's own format (palette images store the nearest entry).
class TBrightnessTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TBrightnessTransform"; }
    void Apply(TDibGraphic& Graphic) override;
    // Dest takes a copy of Source, then Apply(Dest).
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    double Percent() const { return m_Percent; }
    // Stored within -100..100; a value that is not a number is stored as 0.
    void SetPercent(double Value);

    // The colour one pixel of Color becomes.
    TColor Adjust(TColor Color) const;

private:
    double m_Percent = 5.0;
};
