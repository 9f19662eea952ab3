#pragma once

#include "imaging/DibGraphic.h"

// Icon files (.ico) through our own reader and writer.
//
// Reading picks the entry a 32 x 32 icon would be drawn from: the size nearest to
// 32 x 32 (larger before smaller at equal distance), then the most colours. Entries
// are bitmaps (1, 4, 8, 16, 24 or 32 bits, with their AND masks) or PNG images. The
// image is the entry's size in ifTrueColor at screen resolution, filled with
// BackgroundColor and with the icon drawn over it: masked pixels show the background
// (combined by exclusive or with the icon's colour, as icons are drawn), 32-bit
// pixels are blended by their alpha. Damaged files raise EInvalidGraphic "Icon image
// is not valid".
//
// Writing makes a 32 x 32 icon: the image's top-left corner unscaled (larger images
// are cut, the rest of a smaller one is black), 24 bits, an all-opaque mask.
class TIconGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TIconGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TIconGraphic>();
    }

    TColor BackgroundColor = 0xFFFFFF;

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};

// The edge of the icons the writer makes, in pixels.
constexpr int kStandardIconSize = 32;
