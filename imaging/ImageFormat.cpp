/*
 * Tables and conversions keyed by TImageFormat: display names, bit counts, the mapping back from
 * bit count, resolution conversion and the default palettes. The palettes are built once, in a
 * function-local static on the first DefaultPalette call, and are indexed by format. The
 * 256-colour palette is assembled from the 16 VGA colours, 16 greys and nine hue rings.
 */
#include "imaging/ImageFormat.h"

#include "imaging/Exceptions.h"

#include <array>
#include <cmath>
#include <utility>

std::string ImageFormatDescription(TImageFormat Format) {
    static const char* const kTexts[] = {"Black and white", "16 shades of gray",
                                         "256 shades of gray", "16 color",
                                         "256 color",       "True color"};
    if (!IsValidFormat(Format))
        throw ELumivorError("Internal error: Invalid image format");
    // kTexts and kBits are indexed by the format's value, so their order must follow the
    // TImageFormat values 0 to 5.
    return kTexts[Format];
}

int BitCountOfFormat(TImageFormat Format) {
    static const int kBits[] = {1, 4, 8, 4, 8, 24};
    if (!IsValidFormat(Format))
        throw ELumivorError("Internal error: Invalid image format");
    return kBits[Format];
}

TImageFormat FormatOfBitCount(int BitCount) {
    // Grey formats are never returned: 4 and 8 bits map to the colour formats, and any other count
    // raises.
    switch (BitCount) {
    case 1: return ifBlackWhite;
    case 4: return ifColor16;
    case 8: return ifColor256;
    case 24: return ifTrueColor;
    default: throw ELumivorError("Unsupported bit count");
    }
}

int32_t DpiToPixelsPerMeter(int Dpi) {
    // Rounded to a whole number, so a value converted to dpi and back may differ from what was
    // stored; CopyImage copies the raw field for that reason.
    return static_cast<int32_t>(std::lround(Dpi * kPixelsPerMeterPerDpi));
}

int DpiOfPixelsPerMeter(int32_t PixelsPerMeter) {
    return static_cast<int>(std::lround(PixelsPerMeter / kPixelsPerMeterPerDpi));
}

void SwapRedBlueBytes(uint8_t* Buffer, int64_t PixelCount) {
    // Swaps bytes 0 and 2 of each 3-byte pixel, turning blue-green-red into red-green-blue and
    // back; a count of 0 touches nothing.
    for (int64_t i = 0; i < PixelCount; ++i, Buffer += 3)
        std::swap(Buffer[0], Buffer[2]);
}

namespace {

using TRgb = std::array<uint8_t, 3>;

constexpr TRgb kVga16[16] = {
    {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

constexpr uint8_t kVgaGreys[16] = {0,   20,  32,  44,  56,  69,  81,  97,
                                   113, 130, 146, 162, 182, 203, 227, 255};

// Component levels (low to high) of the nine hue rings of the VGA palette.
constexpr uint8_t kVgaRings[9][5] = {
    {0, 65, 125, 190, 255},    {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
    {0, 28, 56, 85, 113},      {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
    {0, 16, 32, 48, 65},       {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65},
};

// One ring: 24 hues from blue through magenta, red, yellow and green to cyan. Each
// sixth of the ring raises or lowers one component through the levels.
void AppendRing(TLogPalette& P, int& Index, const uint8_t (&L)[5]) {
    // Each call takes the next entry, and six runs of four give 24 entries per ring. With the
    // levels {0,65,125,190,255}, the first entry is (0,0,255) and the fifth is (255,0,255).
    auto put = [&](int r, int g, int b) {
        P.palPalEntry[Index++] = {L[r], L[g], L[b], 0};
    };
    for (int k = 0; k < 4; ++k) put(k, 0, 4);     // blue → magenta: red rises
    for (int k = 4; k > 0; --k) put(4, 0, k);     // magenta → red: blue falls
    for (int k = 0; k < 4; ++k) put(4, k, 0);     // red → yellow: green rises
    for (int k = 4; k > 0; --k) put(k, 4, 0);     // yellow → green: red falls
    for (int k = 0; k < 4; ++k) put(0, 4, k);     // green → cyan: blue rises
    for (int k = 4; k > 0; --k) put(0, k, 4);     // cyan → blue: green falls
}

struct TDefaultPalettes {
    TLogPalette Palettes[5];

    TDefaultPalettes() {
        for (auto& p : Palettes)
            p.palVersion = kPaletteVersion;

        TLogPalette& bw = Palettes[ifBlackWhite];
        bw.palNumEntries = 2;
        // Entry 0 keeps the zero value of static storage, which is black.
        bw.palPalEntry[1] = {255, 255, 255, 0};

        TLogPalette& g16 = Palettes[ifGray16];
        g16.palNumEntries = 16;
        for (int i = 0; i < 16; ++i) {
            // 17 times 15 is 255, so the steps run evenly from black to white.
            const auto v = static_cast<uint8_t>(17 * i);
            g16.palPalEntry[i] = {v, v, v, 0};
        }

        TLogPalette& g256 = Palettes[ifGray256];
        g256.palNumEntries = 256;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            g256.palPalEntry[i] = {v, v, v, 0};
        }

        TLogPalette& c16 = Palettes[ifColor16];
        c16.palNumEntries = 16;
        for (int i = 0; i < 16; ++i)
            c16.palPalEntry[i] = {kVga16[i][0], kVga16[i][1], kVga16[i][2], 0};

        TLogPalette& c256 = Palettes[ifColor256];
        c256.palNumEntries = 256;
        // 16 colours, 16 greys and 9 rings of 24 fill 248 entries.
        int index = 0;
        for (int i = 0; i < 16; ++i, ++index)
            c256.palPalEntry[index] = c16.palPalEntry[i];
        for (uint8_t grey : kVgaGreys)
            c256.palPalEntry[index++] = {grey, grey, grey, 0};
        for (const auto& ring : kVgaRings)
            AppendRing(c256, index, ring);
        // Entries 248 to 255 stay black.
    }
};

} // namespace

const TLogPalette* DefaultPalette(TImageFormat Format) {
    static const TDefaultPalettes kDefaults;
    // True colour, and any value past it, has no palette.
    if (Format >= ifTrueColor)
        return nullptr;
    return &kDefaults.Palettes[Format];
}
