#pragma once

#include "imaging/transforms/ImageTransform.h"

// Mirror images left to right. Keeps format, palette and resolution; an image one
// pixel wide comes back as a copy.
class TFlipHorizontalTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TFlipHorizontalTransform"; }
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};

// Mirror images top to bottom; progress once per column. An image one pixel high
// comes back as a copy.
class TFlipVerticalTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TFlipVerticalTransform"; }
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};
