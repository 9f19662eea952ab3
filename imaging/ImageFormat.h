#pragma once

#include "imaging/Types.h"

#include <cstdint>
#include <string>

// The six pixel formats of TDibGraphic, the palette and bitmap header records, and
// the conversions between formats, bit counts and colour layouts.

enum TImageFormat : uint8_t {
    ifBlackWhite = 0, // 1 bit, palette
    ifGray16 = 1,     // 4 bits, palette of 16 greys
    ifGray256 = 2,    // 8 bits, palette of 256 greys
    ifColor16 = 3,    // 4 bits, palette
    ifColor256 = 4,   // 8 bits, palette
    ifTrueColor = 5,  // 24 bits, blue-green-red, no palette
};

struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    bool operator==(const TPaletteEntry&) const = default;
};

// A logical palette: always room for 256 entries, palNumEntries of them in use.
struct TLogPalette {
    uint16_t palVersion = 0;
    uint16_t palNumEntries = 0;
    TPaletteEntry palPalEntry[256];
    bool operator==(const TLogPalette&) const = default;
};

struct TRGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

// The 40-byte bitmap info header, laid out as in a packed DIB (little-endian hosts).
struct TBitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

struct TBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[256];
};

constexpr uint16_t kPaletteVersion = 0x300;
// Pixels per metre in one dot per inch.
constexpr double kPixelsPerMeterPerDpi = 39.370078740157480317;

// "Black and white", "16 shades of gray", ... ; raises for values outside 0..5.
std::string ImageFormatDescription(TImageFormat Format);
// 1, 4, 8, 4, 8, 24; other values raise ELumivorError "Internal error: Invalid image format".
int BitCountOfFormat(TImageFormat Format);
// 1 → ifBlackWhite, 4 → ifColor16, 8 → ifColor256, 24 → ifTrueColor; others raise
// ELumivorError "Unsupported bit count".
TImageFormat FormatOfBitCount(int BitCount);
inline bool IsValidFormat(TImageFormat Format) { return Format <= ifTrueColor; }
inline bool HasPalette(TImageFormat Format) { return Format != ifTrueColor; }

// The default palette of a palette format (built once); nullptr for ifTrueColor.
const TLogPalette* DefaultPalette(TImageFormat Format);

// ((Width * BitCount + 31) div 32) * 4, in 64 bits so that callers can check range.
constexpr int64_t BytesPerLineOf(int64_t Width, int BitCount) {
    return ((Width * BitCount + 31) / 32) * 4;
}

// dpi ↔ pixels per metre, rounded to nearest.
int32_t DpiToPixelsPerMeter(int Dpi);
int DpiOfPixelsPerMeter(int32_t PixelsPerMeter);

// Colour helpers: (r, g, b) → 0x00RRGGBB; the platform's 0x00BBGGRR ↔ 0x00RRGGBB;
// bytes 0 and 2 of every 3-byte group exchanged in place (RGB rows ↔ BGR rows).
constexpr TColor RGBToColor(uint8_t R, uint8_t G, uint8_t B) {
    return (TColor(R) << 16) | (TColor(G) << 8) | TColor(B);
}
constexpr uint8_t RedOf(TColor C) { return uint8_t(C >> 16); }
constexpr uint8_t GreenOf(TColor C) { return uint8_t(C >> 8); }
constexpr uint8_t BlueOf(TColor C) { return uint8_t(C); }
constexpr TColor SwapRedBlue(TColor C) {
    return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
}
void SwapRedBlueBytes(uint8_t* Buffer, int64_t PixelCount);
inline TColor PaletteEntryColor(const TPaletteEntry& E) {
    return RGBToColor(E.peRed, E.peGreen, E.peBlue);
}
