#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/formats/BitmapGraphic.h" // EGbmError, the raster codec's error

// "TARGA image must be true color or 8 bit with palette".
LUMIVOR_EXCEPTION_CLASS(ETgaError);

// Truevision Targa files through our own codec.
//
// Read: colour-mapped (types 1 and 9) with 8-bit indices and 15, 16, 24 or 32-bit map
// entries, true colour (types 2 and 10) with 15, 16, 24 or 32 bits, grey (types 3 and
// 11) with 8 bits; plain or run-length (packets may run across rows); bottom-up, or
// top-down when bit 5 of the descriptor is set. 8-bit files become ifColor256 (grey
// ones with a grey ramp as palette), the others ifTrueColor, at screen resolution.
// Refusals are EGbmError "gbm_read_header failed." and "gbm_read_data failed.".
//
// Written: ifGray256 and ifColor256 as colour-mapped 8-bit files with a 256-entry
// 24-bit map, ifTrueColor as 24-bit files; bottom-up, uncompressed.
class TTgaGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TTgaGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TTgaGraphic>();
    }

    // Reads the one image of the stream (ImageToLoad and LoadAllImages do not apply).
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
};
