#pragma once

#include "imaging/Exceptions.h"
#include "imaging/formats/PcxGraphic.h"

// "The DCX file header is not valid", "The DCX file header is full".
LUMIVOR_EXCEPTION_CLASS(EDcxError);

// Many PCX pages in one file behind a table of page offsets: the signature
// 987654321, 1024 little-endian 32-bit entries (the pages in order, then a 0), and
// the PCX files. A page runs to the start of the next one, the last to the end of
// the file. A file holds at most 1023 pages, so that the table always ends in a 0.
class TDcxGraphic : public TPcxGraphic {
public:
    using TInherited = TPcxGraphic;
    std::string ClassName() const override { return "TDcxGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TDcxGraphic>();
    }

    int GetImageCount(TStream& Stream) override;
    // Reads page PageNumber (1-based).
    void LoadImage(TStream& Stream, int PageNumber) override;
    // Writes a one-page DCX file.
    void SaveToStream(TStream& Stream) override;
    // Adds the image as a further page; on an empty stream it is SaveToStream.
    void AppendToStream(TStream& Stream) override;
};
