#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>

// Moves the lightness of every pixel towards the S-curve (sin((L - 0.5) pi) + 1) / 2
// when Increase is set, away from it otherwise, by Factor / 10 of the distance; in
// place and in the image's own format.
class TContrastTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TContrastTransform"; }
    void Apply(TDibGraphic& Graphic) override;
    // Dest takes a copy of Source, then Apply(Dest).
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    bool Increase = true;
    int32_t Factor = 5;

    TColor Adjust(TColor Color) const;
};
