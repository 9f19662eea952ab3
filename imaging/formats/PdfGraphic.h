#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/formats/PdfParser.h"

#include <ctime>

// PDF documents with one image per page. Writes PDF 1.3 by hand: black-and-white
// pages as the CCITT Group 4 strip the TIFF class makes, every other format as a
// JPEG (grey or colour). Reads any page of a classic PDF whose first image is JPEG,
// CCITT Group 4, run-length, Flate or uncompressed data, through the JPEG or TIFF
// class. A page is the image at its own resolution: its size in points is the pixel
// size x 72 / dpi.
class TPdfGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TPdfGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TPdfGraphic>();
    }

    // The number of pages in the page tree.
    int GetImageCount(TStream& Stream) override;
    // The first image of page PageNumber (1-based); a page beyond the document leaves
    // the graphic as it was.
    void LoadImage(TStream& Stream, int PageNumber) override;
    // A one-page document.
    void SaveToStream(TStream& Stream) override;
    // Rewrites the document in Stream with all its pages (their images encoded
    // afresh) plus this image as the last page. The new document is built in memory
    // first, so a failure leaves Stream as it was.
    void AppendToStream(TStream& Stream) override;

    // The creation time written into the information object; 0 takes the clock.
    std::time_t CreationTime = 0;
};

// A number as "0.####": up to four decimals, no trailing zeros, a point as separator.
std::string FormatPdfNumber(double Value);
