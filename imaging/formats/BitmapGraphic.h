#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

// Raised by the bitmap-file decoder; LoadImage catches it and lets the platform
// loader try the file instead, so it never reaches callers of LoadImage.
LUMIVOR_EXCEPTION_CLASS(EGbmError);

// Windows and OS/2 bitmap files. Our own decoder reads the OS/2 bitmap array (first
// bitmap), 12-byte and 16 to 64-byte info headers, 1, 4, 8 and 24 bits, uncompressed,
// RLE8 and RLE4; whatever it refuses (16 and 32 bits, bit fields, newer headers,
// top-down rows) goes through the platform loader and arrives as ifTrueColor. Writes
// a 14-byte file header, the 40-byte info header, the colour table and the pixels.
class TBitmapGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TBitmapGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TBitmapGraphic>();
    }

    // Reads the bitmap at the stream's position; ImageIndex is ignored.
    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;

    // The decoder alone, on a stream whose position 0 is the start of the file.
    // Raises EGbmError for anything it does not accept.
    void DecodeBitmapFile(TStream& Stream);
};
