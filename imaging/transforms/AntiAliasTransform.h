#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>

// Turns a black-and-white picture into a 256-grey picture of Width x Height (0 = the
// source's dimension): each output pixel is the share of white in its block of source
// pixels, pushed to pure black or white when less than an eighth of the block differs.
// Other formats are copied unchanged.
class TAntiAliasTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TAntiAliasTransform"; }
    // Does nothing unless Graphic is ifBlackWhite.
    void Apply(TDibGraphic& Graphic) override;
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    int32_t Width = 0, Height = 0;
};
