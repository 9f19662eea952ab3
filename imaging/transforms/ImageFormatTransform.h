#pragma once

#include "imaging/transforms/ImageTransform.h"

// Converts an image to TargetFormat. For the colour-palette targets the palette is
// built from the image when Quantize is set (16 or 256 colours), else Palette is used,
// or the format's default palette when Palette has no entries. With Dither the colours
// are spread by Floyd-Steinberg error diffusion; otherwise each pixel takes the
// nearest palette colour.
class TImageFormatTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TImageFormatTransform"; }
    // Does nothing when Graphic already has TargetFormat.
    void Apply(TDibGraphic& Graphic) override;
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    TImageFormat TargetFormat = ifTrueColor;
    // In and out: filled by the palette build when Quantize is set, or with the default
    // palette when empty. A palette with more entries than the target format can index
    // is used up to that many entries.
    TLogPalette Palette{};
    bool Quantize = true;
    bool Dither = true;
};
