/*
 * Checks the image-format helpers against literal tables: the description and bit count of each of
 * the six formats, the built-in palettes, the layout of the VGA 256-colour palette, and the
 * resolution and colour-byte conversions. Bad bit counts and out-of-range formats must throw
 * ELumivorError with fixed messages.
 */
#include "imaging/Exceptions.h"
#include "imaging/ImageFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFormat, DescriptionsAndBitCounts) {
    const char* texts[] = {"Black and white", "16 shades of gray", "256 shades of gray",
                           "16 color", "256 color", "True color"};
    const int bits[] = {1, 4, 8, 4, 8, 24};
    // Formats are made by casting 0 to 5, so this relies on the enum order matching texts and
    // bits: black and white, gray 16, gray 256, colour 16, colour 256, true colour.
    for (int f = 0; f <= 5; ++f) {
        EXPECT_EQ(ImageFormatDescription(static_cast<TImageFormat>(f)), texts[f]);
        EXPECT_EQ(BitCountOfFormat(static_cast<TImageFormat>(f)), bits[f]);
    }
    // The reverse mapping does not pick the grey formats: 4 bits gives ifColor16 and 8 bits gives
    // ifColor256.
    EXPECT_EQ(FormatOfBitCount(1), ifBlackWhite);
    EXPECT_EQ(FormatOfBitCount(4), ifColor16);
    EXPECT_EQ(FormatOfBitCount(8), ifColor256);
    EXPECT_EQ(FormatOfBitCount(24), ifTrueColor);
    // Only 1, 4, 8 and 24 map to a format, so 16 and 32 are refused as well as 0 and 2.
    for (int bad : {0, 2, 16, 32}) {
        try {
            FormatOfBitCount(bad);
            ADD_FAILURE();
        } catch (const ELumivorError& e) {
            EXPECT_STREQ(e.what(), "Unsupported bit count");
        }
    }
    try {
        // 6 is one past the last format.
        BitCountOfFormat(static_cast<TImageFormat>(6));
        ADD_FAILURE();
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Internal error: Invalid image format");
    }
}

TEST(ImageFormat, DefaultPalettes) {
    // True colour has no palette, so the result is nullptr and is not dereferenced.
    EXPECT_EQ(DefaultPalette(ifTrueColor), nullptr);
    const TLogPalette& bw = *DefaultPalette(ifBlackWhite);
    EXPECT_EQ(bw.palNumEntries, 2);
    EXPECT_EQ(PaletteEntryColor(bw.palPalEntry[0]), 0u);
    EXPECT_EQ(PaletteEntryColor(bw.palPalEntry[1]), 0xFFFFFFu);
    const TLogPalette& g16 = *DefaultPalette(ifGray16);
    EXPECT_EQ(g16.palNumEntries, 16);
    // The gray-16 ramp steps by 255 / 15 = 17, so entry 5 is 85 = 0x55 in each component.
    EXPECT_EQ(PaletteEntryColor(g16.palPalEntry[5]), 0x555555u);
    const TLogPalette& g256 = *DefaultPalette(ifGray256);
    // The gray-256 entry i has i in each component, so 200 gives 0xC8.
    EXPECT_EQ(PaletteEntryColor(g256.palPalEntry[200]), 0xC8C8C8u);
    const TLogPalette& c16 = *DefaultPalette(ifColor16);
    EXPECT_EQ(PaletteEntryColor(c16.palPalEntry[6]), 0xAA5500u);
    EXPECT_EQ(PaletteEntryColor(c16.palPalEntry[9]), 0x5555FFu);
    // Comparing pointers shows that the same table comes back on each call.
    EXPECT_EQ(DefaultPalette(ifGray16), DefaultPalette(ifGray16)) << "built once";
}

// The VGA default 256-colour palette: 6-bit components widened as (v shl 2) or (v shr 4).
TEST(ImageFormat, Vga256Palette) {
    const TLogPalette& p = *DefaultPalette(ifColor256);
    ASSERT_EQ(p.palNumEntries, 256);
    auto at = [&](int i) { return PaletteEntryColor(p.palPalEntry[i]); };
    // The first 16 entries repeat the 16-colour palette, and entries 16 to 31 are the grey ramp in
    // greys.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(at(i), PaletteEntryColor(DefaultPalette(ifColor16)->palPalEntry[i]));
    const int greys[] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(at(16 + i), RGBToColor(greys[i], greys[i], greys[i]));
    struct Entry { int index; TColor color; };
    const Entry entries[] = {
        {32, 0x0000FF}, {33, 0x4100FF}, {35, 0xBE00FF}, {36, 0xFF00FF}, {37, 0xFF00BE},
        {40, 0xFF0000}, {43, 0xFFBE00}, {44, 0xFFFF00}, {47, 0x41FF00}, {48, 0x00FF00},
        {51, 0x00FFBE}, {52, 0x00FFFF}, {55, 0x0041FF}, {56, 0x7D7DFF}, {57, 0x9E7DFF},
        {80, 0xB6B6FF}, {104, 0x000071}, {105, 0x1C0071}, {176, 0x000041}, {199, 0x001041},
        {200, 0x202041}, {224, 0x2C2C41}, {247, 0x2C3041}, {248, 0}, {255, 0},
    };
    // These are spot checks across the hue cycles. Entries 248 to 255 are zero, which is why the
    // widening loop below stops at 248.
    for (const Entry& e : entries)
        EXPECT_EQ(at(e.index), e.color) << "entry " << e.index;
    // Every component is a widened 6-bit value.
    for (int i = 0; i < 248; ++i)
        for (uint8_t c : {p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue}) {
            // v recovers the 6-bit value. Widening places v in the top six bits and copies v's top
            // two bits into the bottom two. For example, v = 16 gives 64 | 1 = 0x41, and v = 63
            // gives 252 | 3 = 255.
            const int v = c >> 2;
            EXPECT_EQ(c, (v << 2) | (v >> 4)) << "entry " << i;
        }
}

TEST(ImageFormat, ResolutionAndColourHelpers) {
    // 96 / 0.0254 is 3779.5, which comes out as 3780, and 300 dpi gives 11811.
    EXPECT_EQ(DpiToPixelsPerMeter(96), 3780);
    EXPECT_EQ(DpiToPixelsPerMeter(300), 11811);
    EXPECT_EQ(DpiOfPixelsPerMeter(3780), 96);
    // A zero resolution maps to 0.
    EXPECT_EQ(DpiOfPixelsPerMeter(0), 0);
    // The low and high bytes trade places and the middle byte stays.
    EXPECT_EQ(SwapRedBlue(0x123456), 0x563412u);
    uint8_t row[] = {1, 2, 3, 4, 5, 6};
    // Two 3-byte pixels have their first and third bytes swapped, which gives {3, 2, 1, 6, 5, 4}.
    SwapRedBlueBytes(row, 2);
    EXPECT_EQ(row[0], 3);
    EXPECT_EQ(row[2], 1);
    EXPECT_EQ(row[3], 6);
    // 33 one-bit pixels need 5 bytes, and the row is padded up to a multiple of 4, which gives 8.
    EXPECT_EQ(BytesPerLineOf(33, 1), 8);
}

} // namespace
