#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

LUMIVOR_EXCEPTION_CLASS(EJpegError);

// JPEG files through libjpeg: reads grey, RGB, YCbCr, CMYK and YCCK (CMYK ends as
// true colour), writes ifGray256 and ifTrueColor. Errors the library reports arrive
// as Exception with the library's own message.
class TJpegGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TJpegGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TJpegGraphic>();
    }

    uint8_t Quality = 80; // 0..100, used when writing
    bool Progressive = false;
    bool OptimizeCoding = false;

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};
