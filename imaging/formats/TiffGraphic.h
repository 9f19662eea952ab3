#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Messages are "ETiffError " followed by the failing step ("ETiffError TIFFOpen").
LUMIVOR_EXCEPTION_CLASS(ETiffError);

// Receives the reader's warnings: damage it read past, the page opening with what could
// be decoded. The default writes "TIFF warning: " and the message to standard error.
using TTiffWarningHook = std::function<void(const std::string& Message)>;
void SetTiffWarningHook(TTiffWarningHook Hook);

// Compression of the next write, as stored in TTiffGraphic::Compression.
enum TTiffCompression : uint8_t {
    tcNone = 0,      // code 1, every format
    tcPackbits = 1,  // code 32773, every format
    tcGroup3_1D = 2, // code 3 with T4Options 4, ifBlackWhite
    tcGroup3_2D = 3, // code 3 with T4Options 5, ifBlackWhite
    tcGroup4 = 4,    // code 4, ifBlackWhite
    tcZLib = 5,      // code 32946, every format
    tcJpeg = 6,      // code 7, ifGray256 and ifTrueColor
    tcLZW = 7,       // code 5, every format
};
// "None", "Packbits", "CCITT Group 3, 1D", ... ; "" for values outside the table.
std::string TiffCompressionText(TTiffCompression Value);
// The compression the program saves a page of this format with: CCITT Group 4 for
// ifBlackWhite, JPEG for ifTrueColor, Packbits for the rest.
TTiffCompression TiffCompressionForFormat(TImageFormat Format);

// One of the twenty private ASCII tags 40000 to 40019.
struct TCustomTiffTag {
    uint8_t ReadEnabled = 0;  // fetch the tag when reading
    uint8_t WriteEnabled = 0; // write the tag (even when Value is empty)
    std::string Value;
};

constexpr int kCustomTiffTagCount = 20;
constexpr uint32_t kFirstCustomTiffTag = 40000;

// TIFF files through libtiff over our streams: the page count, any one page, a new
// one-page file, and further pages appended to an existing file. Carries the nine
// standard text tags and the twenty private ones; CustomTags[0] holds the viewer's
// annotations.
class TTiffGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    TTiffGraphic();
    std::string ClassName() const override { return "TTiffGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TTiffGraphic>();
    }

    TTiffCompression Compression() const { return m_Compression; }
    // Raises ELumivorError "%s compression not supported with %s images" when the
    // image's format does not allow Value.
    void SetCompression(TTiffCompression Value);
    int32_t RowsPerStrip() const { return m_RowsPerStrip; }
    // Clamped to 1..2147483647.
    void SetRowsPerStrip(int64_t Value);

    std::array<TCustomTiffTag, kCustomTiffTagCount> CustomTags;
    std::string DocumentName, ImageDescription, Make, Model, PageName, Software, DateTime, Artist,
        HostComputer;
    uint8_t JpegQuality = 70;
    bool ReverseFillOrder = false; // FillOrder 2 instead of 1

    // The base NewImage, then Compression CCITT Group 4 for ifBlackWhite and Packbits
    // for every other format.
    void NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                  uint16_t XDpi, uint16_t YDpi) override;
    // The base Assign, then RowsPerStrip from another TTiffGraphic.
    void Assign(const TGraphic* Source) override;

    int GetImageCount(TStream& Stream) override;
    // Reads page PageNumber (1-based).
    void LoadImage(TStream& Stream, int PageNumber) override;
    void SaveToStream(TStream& Stream) override;
    // Adds the image as a further page; on an empty stream it is SaveToStream.
    void AppendToStream(TStream& Stream) override;

private:
    void Write(TStream& Stream, const char* Mode);

    TTiffCompression m_Compression = tcPackbits;
    int32_t m_RowsPerStrip = 2147483647;
};
