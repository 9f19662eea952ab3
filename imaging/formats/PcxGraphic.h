#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/formats/BitmapGraphic.h" // EGbmError, the raster codec's error

// Single-image PCX files (version 5, run-length coded) through our own codec.
//
// Read: 1 bit in 1 plane, 1 bit in 4 planes, 4 bits in 1 plane, 8 bits in 1 plane
// (palette trailer at the end of the file), 8 bits in 3 planes (red, green, blue) and
// 8 bits in 4 planes (the fourth, alpha, is dropped). Written: 1 bit for ifBlackWhite,
// 4 bits for the 16-entry formats, 8 bits for the 256-entry formats, 3 planes of 8
// bits for true colour. Resolution is kept in the header's dpi fields.
//
// Errors are EGbmError "gbm_read_header failed." (header refused), "gbm_read_data
// failed." (data short or damaged), "gbm_write failed." (the stream refused bytes)
// and "Internal error: Invalid image format".
class TPcxGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TPcxGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TPcxGraphic>();
    }

    // Reads one PCX image from the stream's position; ImageIndex is ignored.
    void LoadImage(TStream& Stream, int ImageIndex) override;
    // Writes one PCX file at the stream's position.
    void SaveToStream(TStream& Stream) override;
};
