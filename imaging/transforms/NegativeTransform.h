#pragma once

#include "imaging/transforms/ImageTransform.h"

// Inverts every colour, in place and in the image's own format: bits of black-and-white
// rows, grey indices, the palette of colour-palette images (their indices stay), and
// the channels of true colour. Applying it twice restores the image exactly.
class TNegativeTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TNegativeTransform"; }
    void Apply(TDibGraphic& Graphic) override;
    // Dest takes a copy of Source, then Apply(Dest).
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};
