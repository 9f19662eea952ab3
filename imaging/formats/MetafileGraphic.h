#pragma once

#include "imaging/DibGraphic.h"

// Windows metafiles (placeable .wmf) and enhanced metafiles (.emf), read and played
// by our own player (MetafilePlayer) with QPainter, and written as an enhanced
// metafile that records the image.
//
// Reading makes an ifTrueColor image of the picture's size at screen resolution
// (96 dpi): an enhanced metafile's frame, a placeable metafile's bounding box in its
// units per inch, or for a metafile without the placeable header the window extent
// it sets. The image is filled with BackgroundColor and the records are played over
// it. Damaged files raise EInvalidGraphic "Metafile is not valid".
//
// Writing records one stretch-DIB record that draws the image at (0, 0) in its own
// size, for both extensions.
class TMetaFileGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TMetaFileGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TMetaFileGraphic>();
    }

    TColor BackgroundColor = 0xFFFFFF;

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};
