#pragma once

#include "imaging/DibGraphic.h"

// The portable bitmap, greymap and pixmap files P1 to P6, read and written here.
//
// Read: P1 and P4 become ifBlackWhite (1 is black), P2 and P5 ifGray256, P3 and P6
// ifTrueColor, at screen resolution. Samples are scaled from the file's maximum value
// to 0..255; P5 and P6 with a maximum above 255 have two bytes per sample. Damaged
// or short files raise ELumivorError "Not a valid PPM file".
//
// Written: ifBlackWhite as P1/P4, the grey formats as P2/P5 (grey levels, so that a
// 16-grey image keeps its look), the colour formats as P3/P6, with the maximum 255;
// the text variants wrap their lines before 70 characters.
class TPpmGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TPpmGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TPpmGraphic>();
    }

    // Write P4, P5, P6 instead of P1, P2, P3; set by reading.
    bool Binary = false;

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};
