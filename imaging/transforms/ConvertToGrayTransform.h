#pragma once

#include "imaging/transforms/ImageTransform.h"

// Converts to grey with integer weights rnd(factor * 1000): grey = (wr R + wg G + wb B)
// div 1000, within 0..255, written into a GrayFormat image with that format's default
// palette (the nearest entry of it).
class TConvertToGrayTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TConvertToGrayTransform"; }
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    double RedFactor = 0.299, GreenFactor = 0.587, BlueFactor = 0.114;
    TImageFormat GrayFormat = ifGray256;

    // The grey level of a colour with the current factors.
    int GrayOf(TColor Color) const;
};
