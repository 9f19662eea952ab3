#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>

// Cuts a rectangle out of an image. With CropMode 0 the four values are margins cut
// off each edge; with any other CropMode they are coordinates (Right and Bottom
// exclusive). A rectangle reaching past the right or bottom edge is cut back to it.
// Keeps format, palette and resolution.
class TCropTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TCropTransform"; }
    // Raises ELumivorError "Invalid crop parameters" when the rectangle is empty,
    // "Crop Left and Top must not be negative" for negative Left or Top, and
    // "Crop rectangle lies outside the image" when it starts right of or below the image.
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint8_t CropMode = 0; // 0 = margins, nonzero = coordinates
};
