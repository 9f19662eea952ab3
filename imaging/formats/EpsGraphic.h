#pragma once

#include "imaging/DibGraphic.h"

// Binary EPS files, read through their preview picture: the TIFF preview when there
// is one, else the metafile preview. The PostScript itself is not interpreted.
// Files without the binary header or without a whole preview raise EInvalidGraphic
// "EPS file does not have a preview"; errors of the preview's own reader pass on.
//
// There is no EPS writer: SaveToStream raises ELumivorError "Saving EPS files is not
// supported" instead of leaving an empty file behind.
class TEPSGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TEPSGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TEPSGraphic>();
    }

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};
