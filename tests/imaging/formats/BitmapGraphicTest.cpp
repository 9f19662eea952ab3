#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/BitmapGraphic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;

namespace {

void Put16(std::vector<uint8_t>& B, uint16_t V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}
uint32_t Get32(const std::vector<uint8_t>& B, size_t At) {
    return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (uint32_t(B[At + 3]) << 24);
}

// A Windows bitmap file with a 40-byte header, the given palette (RGB triples) and
// pixel data.
std::vector<uint8_t> WindowsBitmap(int W, int H, int Bits, uint32_t Compression,
                                   const std::vector<TColor>& Palette,
                                   const std::vector<uint8_t>& Pixels) {
    std::vector<uint8_t> b;
    const uint32_t offset = 14 + 40 + uint32_t(Palette.size()) * 4;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + uint32_t(Pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(W));
    Put32(b, uint32_t(H));
    Put16(b, 1);
    Put16(b, uint16_t(Bits));
    Put32(b, Compression);
    Put32(b, uint32_t(Pixels.size()));
    Put32(b, 5906);  // 150 dpi
    Put32(b, 11811); // 300 dpi
    Put32(b, uint32_t(Palette.size()));
    Put32(b, 0);
    for (TColor c : Palette)
        b.insert(b.end(), {BlueOf(c), GreenOf(c), RedOf(c), 0});
    b.insert(b.end(), Pixels.begin(), Pixels.end());
    return b;
}

std::unique_ptr<TBitmapGraphic> Load(const std::vector<uint8_t>& Data) {
    auto g = std::make_unique<TBitmapGraphic>();
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

// Indices of the picture, top row first.
std::vector<std::vector<int>> Indices(const TDibGraphic& G) {
    std::vector<std::vector<int>> rows(size_t(G.Height()));
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x)
            rows[size_t(y)].push_back(G.GetPixelIndex(x, y));
    return rows;
}

class BitmapRoundTrip : public ::testing::TestWithParam<TImageFormat> {};

TEST_P(BitmapRoundTrip, EveryFormatComesBackUnchanged) {
    TBitmapGraphic original;
    Paint(original, GetParam(), 37, 11, 300);
    const std::vector<uint8_t> bytes = SaveToBytes(original);
    const auto loaded = Load(bytes);
    // Grey formats have no bitmap-file counterpart: they come back as palette formats
    // of the same depth with the same colours.
    EXPECT_EQ(loaded->BitCount(), original.BitCount());
    EXPECT_EQ(loaded->XDpi(), 300);
    EXPECT_EQ(loaded->YDpi(), 300);
    ASSERT_EQ(loaded->ImageSize(), original.ImageSize());
    EXPECT_EQ(std::memcmp(loaded->Bits(), original.Bits(), size_t(original.ImageSize())), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(loaded->GetPixel(x, y), original.GetPixel(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapRoundTrip,
                         ::testing::Values(ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256,
                                           ifTrueColor));

TEST(BitmapGraphic, WriterLaysOutHeaderTableAndPixels) {
    TBitmapGraphic g;
    TLogPalette palette{};
    palette.palNumEntries = 200;
    for (int i = 0; i < 200; ++i)
        palette.palPalEntry[i] = {uint8_t(i), uint8_t(255 - i), 7, 0};
    g.NewImage(3, 2, ifColor256, &palette, 96, 96);
    g.SetPixelIndex(0, 0, 199);
    const std::vector<uint8_t> b = SaveToBytes(g);
    ASSERT_EQ(b.size(), 854u + 8u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Get32(b, 2), 862u);  // file size
    EXPECT_EQ(Get32(b, 6), 0u);    // reserved
    EXPECT_EQ(Get32(b, 10), 854u); // pixel offset = 54 + 800
    EXPECT_EQ(Get32(b, 14), 40u);
    EXPECT_EQ(Get32(b, 34), 8u);    // image size
    EXPECT_EQ(Get32(b, 38), 3780u); // pixels per metre
    EXPECT_EQ(Get32(b, 46), 200u);  // colours used
    // Entry 1 as blue, green, red, 0.
    EXPECT_EQ(b[58], 7);
    EXPECT_EQ(b[59], 254);
    EXPECT_EQ(b[60], 1);
    EXPECT_EQ(b[61], 0);
    // Bottom row first: the top-left pixel is the first byte of the second row.
    EXPECT_EQ(b[854 + 4], 199);
}

TEST(BitmapGraphic, RunLengthDataWithEveryEscape) {
    // RLE8, 6 x 3: a run, an odd absolute run with its pad byte, end of line, a delta,
    // a run, end of line, a one-pixel run and end of bitmap. Skipped pixels stay 0.
    const std::vector<uint8_t> rle8 = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, // bottom row
                                       0, 2, 2, 0, 2, 3, 0, 0,       // middle row
                                       1, 1, 0, 1};                  // top row
    const auto g8 = Load(WindowsBitmap(6, 3, 8, 1, {0, 0xFF0000, 0x00FF00, 0x0000FF}, rle8));
    EXPECT_EQ(g8->ImageFormat(), ifColor256);
    EXPECT_EQ(Indices(*g8), (std::vector<std::vector<int>>{
                                {1, 0, 0, 0, 0, 0}, {0, 0, 3, 3, 0, 0}, {1, 1, 1, 2, 3, 2}}));
    EXPECT_EQ(g8->GetPixel(3, 2), 0x00FF00u);
    EXPECT_EQ(g8->XDpi(), 150);
    EXPECT_EQ(g8->YDpi(), 300);

    // RLE4, 5 x 2: alternating nibbles in a run, a three-nibble absolute run.
    const std::vector<uint8_t> rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x77, 0, 1};
    std::vector<TColor> sixteen(16);
    for (int i = 0; i < 16; ++i)
        sixteen[size_t(i)] = RGBToColor(uint8_t(i * 16), 0, 0);
    const auto g4 = Load(WindowsBitmap(5, 2, 4, 2, sixteen, rle4));
    EXPECT_EQ(g4->ImageFormat(), ifColor16);
    EXPECT_EQ(Indices(*g4), (std::vector<std::vector<int>>{{3, 4, 5, 7, 7}, {1, 2, 1, 2, 1}}));
}

TEST(BitmapGraphic, OneBitFileWithBlackSecondEntryIsInverted) {
    // 8 x 1, palette (white, black), pixels 1 0 1 1 0 0 0 0.
    const auto g = Load(WindowsBitmap(8, 1, 1, 0, {0xFFFFFF, 0x000000}, {0xB0, 0, 0, 0}));
    EXPECT_EQ(g->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(PaletteEntryColor(g->LogPalette.palPalEntry[0]), 0x000000u);
    EXPECT_EQ(PaletteEntryColor(g->LogPalette.palPalEntry[1]), 0xFFFFFFu);
    EXPECT_EQ(Indices(*g), (std::vector<std::vector<int>>{{0, 1, 0, 0, 1, 1, 1, 1}}));
    EXPECT_EQ(g->GetPixel(0, 0), 0x000000u);
    EXPECT_EQ(g->GetPixel(1, 0), 0xFFFFFFu);
}

TEST(BitmapGraphic, Os2HeadersAndBitmapArrays) {
    // OS/2 1.x: 12-byte header, 16-bit sizes, 3-byte palette entries; 24 bits, 2 x 2.
    std::vector<uint8_t> core = {'B', 'M'};
    Put32(core, 26 + 16);
    Put32(core, 0);
    Put32(core, 26);
    Put32(core, 12);
    Put16(core, 2);
    Put16(core, 2);
    Put16(core, 1);
    Put16(core, 24);
    // bottom row: blue, green; top row: red, white (each row padded to 8 bytes)
    core.insert(core.end(), {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0});
    const auto g = Load(core);
    EXPECT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(g->GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(g->GetPixel(0, 1), 0x0000FFu);
    EXPECT_EQ(g->GetPixel(1, 1), 0x00FF00u);

    // The same bitmap as the first of an OS/2 bitmap array: offsets count from the
    // start of the array.
    std::vector<uint8_t> array = {'B', 'A'};
    Put32(array, 14);
    Put32(array, 0);
    Put16(array, 0);
    Put16(array, 0);
    std::vector<uint8_t> inner = core;
    inner[10] = 26 + 14;
    array.insert(array.end(), inner.begin(), inner.end());
    EXPECT_EQ(Difference(*g, *Load(array)), "");
}

TEST(BitmapGraphic, VariantsOurDecoderRefusesGoThroughThePlatformLoader) {
    // 32 bits per pixel, 2 x 1: blue-green-red-x.
    const auto g = Load(WindowsBitmap(2, 1, 32, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    EXPECT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(g->GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(1, 0), 0x0000FFu);
    EXPECT_EQ(g->XDpi(), 150);
}

TEST(BitmapGraphic, BitmapInsideALargerStreamIsReadFromItsStart) {
    TBitmapGraphic original;
    Paint(original, ifColor16, 9, 4);
    TMemoryStream s;
    s.WriteBuffer("prefix", 6);
    original.SaveToStream(s);
    s.SetPosition(6);
    TBitmapGraphic loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(Difference(original, loaded), "");
}

TEST(BitmapGraphic, DamagedFilesRaiseThePlatformLoadersError) {
    TBitmapGraphic good;
    Paint(good, ifColor256, 16, 16);
    const std::vector<uint8_t> bytes = SaveToBytes(good);
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        {'B', 'M'},
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60),
        std::vector<uint8_t>(100, 0xFF),
        // RLE8 claiming 60000 x 60000 pixels with two bytes of data.
        WindowsBitmap(60000, 60000, 8, 1, {0, 0xFFFFFF}, {0, 1}),
        // Palette beyond the end of the file.
        WindowsBitmap(4, 4, 8, 0, {}, {1, 2}),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        try {
            Load(damaged[i]);
            ADD_FAILURE() << "case " << i << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << i;
        }
    }
}

} // namespace
