/*
 * Builds icon files byte by byte and checks how TIconGraphic loads them, writes them and rejects
 * damaged ones. BitmapEntry lays out one entry as a bitmap header, colour table, colour rows and
 * mask rows. IconFile wraps the entries in the 6-byte header and 16-byte directory records,
 * placing the entries end to end. Load reads the bytes from memory with a chosen background
 * colour. The tests cover masks, alpha, which entry is picked, writing, and damaged input. The
 * last test also needs ImageMagick's convert, both to make icons and to decode the ones we write.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/IconGraphic.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

// Writes V as two little-endian bytes; the uint8_t casts drop any bits above 16.
void Put16(std::vector<uint8_t>& B, unsigned V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}
// Writes V as four little-endian bytes, lowest first.
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

// A bitmap icon entry: W x H, Bits, the colour table, colour rows and mask rows as
// given (bottom-up, already padded).
std::vector<uint8_t> BitmapEntry(int W, int H, int Bits, const std::vector<TColor>& Table,
                                 const std::vector<uint8_t>& Colour,
                                 const std::vector<uint8_t>& Mask) {
    // Lays out the 40-byte bitmap header: size, width, height, planes, bit count, four zeroed
    // fields, colours used and colours important (4+4+4+2+2+16+4+4 = 40).
    std::vector<uint8_t> b;
    Put32(b, 40);
    Put32(b, uint32_t(W));
    // The height counts the colour rows and the mask rows together, so a 2-pixel-high icon records
    // 4.
    Put32(b, uint32_t(2 * H));
    Put16(b, 1);
    Put16(b, unsigned(Bits));
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    // Colours used is the table length; an empty table, as for 24 and 32 bits here, records 0.
    Put32(b, uint32_t(Table.size()));
    Put32(b, 0);
    for (TColor c : Table)
        b.insert(b.end(), {BlueOf(c), GreenOf(c), RedOf(c), 0});
    b.insert(b.end(), Colour.begin(), Colour.end());
    b.insert(b.end(), Mask.begin(), Mask.end());
    return b;
}

// One directory record's fields and the entry bytes it points to; Width and Height are cut to a
// single byte when written.
struct TDirEntry {
    int Width, Height, Bits;
    std::vector<uint8_t> Data;
};

std::vector<uint8_t> IconFile(const std::vector<TDirEntry>& Entries) {
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, unsigned(Entries.size()));
    // Image data starts after the 6-byte header and one 16-byte record per entry, so a lone entry
    // sits at offset 22, and each later entry follows the previous one's bytes.
    uint32_t offset = 6 + 16 * uint32_t(Entries.size());
    for (const TDirEntry& e : Entries) {
        // Width and height bytes, then a zero colour count and a zero reserved byte.
        b.insert(b.end(), {uint8_t(e.Width), uint8_t(e.Height), 0, 0});
        Put16(b, 1);
        Put16(b, unsigned(e.Bits));
        Put32(b, uint32_t(e.Data.size()));
        Put32(b, offset);
        offset += uint32_t(e.Data.size());
    }
    for (const TDirEntry& e : Entries)
        b.insert(b.end(), e.Data.begin(), e.Data.end());
    return b;
}

// BackgroundColor is set before loading because masked and translucent pixels come out mixed with
// it, as the tests below show.
std::unique_ptr<TIconGraphic> Load(const std::vector<uint8_t>& Data, TColor Back = 0xFFFFFF) {
    auto g = std::make_unique<TIconGraphic>();
    g->BackgroundColor = Back;
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

// A 2 x 2 1-bit entry: palette red, blue; top row red, blue; bottom row masked.
std::vector<uint8_t> SmallEntry() {
    // Rows are stored bottom-up, so the first four bytes of each group are the bottom row. Colour
    // 0x00 gives indices 0,0 (red, red), and 0x40 gives the top row 0,1 (red, blue). Mask 0xC0
    // sets both bits of the bottom row, while 0x00 leaves the top row opaque.
    return BitmapEntry(2, 2, 1, {0xFF0000, 0x0000FF},
                       {0x00, 0, 0, 0, /* bottom row: red, red */ 0x40, 0, 0, 0},
                       {0xC0, 0, 0, 0, /* bottom row masked */ 0x00, 0, 0, 0});
}

TEST(IconGraphic, MaskShowsTheBackgroundAndColoursCombineByXor) {
    // Loaded on green, so the masked bottom-left pixel is 0x00FF00 ^ 0xFF0000 = 0xFFFF00.
    const auto g = Load(IconFile({{2, 2, 1, SmallEntry()}}), 0x00FF00);
    ASSERT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(g->GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(1, 0), 0x0000FFu);
    // Masked pixels: background xor colour, as icons are drawn on screen.
    EXPECT_EQ(g->GetPixel(0, 1), 0x00FF00u ^ 0xFF0000u);
    // An all-black colour under the mask is the plain background.
    const auto transparent = Load(
        IconFile({{1, 1, 24, BitmapEntry(1, 1, 24, {}, {0, 0, 0, 0}, {0x80, 0, 0, 0})}}), 0x123456);
    // The 24-bit pixel is black (three zero bytes plus one padding byte) and its mask bit 0x80 is
    // set, so the xor leaves the background 0x123456 unchanged.
    EXPECT_EQ(transparent->GetPixel(0, 0), 0x123456u);
}

TEST(IconGraphic, AlphaEntriesBlendOverTheBackground) {
    // 32 bits with alpha: opaque red, half blue, clear.
    const auto g =
        Load(IconFile({{3, 1, 32,
                        BitmapEntry(3, 1, 32, {}, {0, 0, 255, 255, 255, 0, 0, 128, 9, 9, 9, 0},
                                    {0, 0, 0, 0})}}),
             0xFFFFFF);
    // Pixels are stored blue, green, red, alpha. The second is blue at alpha 128, so red and green
    // take white weighted by 127/255, giving 0x7F, while blue stays 0xFF. The third has alpha 0
    // and shows only the white background despite its 9,9,9.
    EXPECT_EQ(g->GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(1, 0), 0x7F7FFFu);
    EXPECT_EQ(g->GetPixel(2, 0), 0xFFFFFFu);
}

TEST(IconGraphic, PicksTheEntryOfA32PixelIcon) {
    // Builds an N x N entry of colour C with an all-zero, fully opaque mask. 24-bit rows get C in
    // every pixel, while 4-bit rows stay zero and index a 16-entry table filled with C, so every
    // pixel is C either way.
    auto solid = [](int N, int Bits, TColor C) {
        const int stride = int(BytesPerLineOf(N, Bits));
        std::vector<uint8_t> colour(size_t(stride) * N, 0);
        if (Bits == 24)
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    uint8_t* p = colour.data() + y * stride + 3 * x;
                    p[0] = BlueOf(C);
                    p[1] = GreenOf(C);
                    p[2] = RedOf(C);
                }
        std::vector<TColor> table;
        if (Bits == 4) {
            table.assign(16, C);
        }
        return TDirEntry{N, N, Bits,
                         BitmapEntry(N, N, Bits, table, colour,
                                     std::vector<uint8_t>(size_t(BytesPerLineOf(N, 1)) * N, 0))};
    };
    // Entry choice: an exact 32 wins; among 32-pixel entries, the one with more bits wins; without
    // a 32, the nearest size wins (24 is 8 away, 16 is 16 away); on a tie between 24 and 40, both
    // 8 away, the larger wins.
    const struct {
        const char* Name;
        std::vector<TDirEntry> Entries;
        TColor Expected;
        int Size;
    } cases[] = {
        {"exact size",
         {solid(16, 24, 0x111111), solid(32, 24, 0x222222), solid(48, 24, 0x333333)},
         0x222222,
         32},
        {"most colours", {solid(32, 4, 0x444444), solid(32, 24, 0x555555)}, 0x555555, 32},
        {"nearest size", {solid(16, 24, 0x666666), solid(24, 24, 0x777777)}, 0x777777, 24},
        {"larger on a tie", {solid(24, 24, 0x888888), solid(40, 24, 0x999999)}, 0x999999, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto g = Load(IconFile(c.Entries));
        // The width shows which entry was taken, and the centre pixel confirms its colour.
        EXPECT_EQ(g->Width(), c.Size);
        EXPECT_EQ(g->GetPixel(c.Size / 2, c.Size / 2), c.Expected);
    }
}

TEST(IconGraphic, WritesA32PixelIconOfTheTopLeftCorner) {
    TIconGraphic big;
    Paint(big, ifTrueColor, 100, 100);
    const std::vector<uint8_t> b = SaveToBytes(big);
    // One 32x32 24-bit entry: 22 bytes of header and directory, the 40-byte bitmap header, 96-byte
    // colour rows that need no padding, and 1-bit mask rows of 4 bytes, with no colour table.
    EXPECT_EQ(b.size(), 22u + 40 + 32 * 32 * 3 + 32 * 4);
    // Bytes 6 and 7 are the first directory record's width and height.
    EXPECT_EQ(b[6], 32);
    EXPECT_EQ(b[7], 32);
    // Loaded on magenta, so any masked pixel would differ from the source; every pixel matching
    // shows the mask is opaque and only the top-left 32x32 was written.
    const auto back = Load(b, 0xFF00FF);
    ASSERT_EQ(back->Width(), 32);
    ASSERT_EQ(back->Height(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(back->GetPixel(x, y), big.GetPixel(x, y)) << x << "," << y;

    // A smaller palette image: its pixels, then black (the mask keeps it opaque).
    TIconGraphic small;
    Paint(small, ifColor16, 5, 3);
    const auto padded = Load(SaveToBytes(small), 0xFFFFFF);
    EXPECT_EQ(padded->GetPixel(4, 2), small.GetPixel(4, 2));
    // Outside the 5x3 picture the padding is black and, being opaque, ignores the white
    // background.
    EXPECT_EQ(padded->GetPixel(5, 2), 0x000000u);
    EXPECT_EQ(padded->GetPixel(31, 31), 0x000000u);
}

TEST(IconGraphic, DamagedFilesAreNotValid) {
    const std::vector<uint8_t> good = IconFile({{2, 2, 1, SmallEntry()}});
    // Copies the good file with the byte at At replaced by V.
    auto with = [&](size_t At, uint8_t V) {
        std::vector<uint8_t> b = good;
        b[At] = V;
        return b;
    };
    // The good file is 86 bytes: 22 of header and directory, 40 of bitmap header, 8 of table and 8
    // each of colour and mask rows. Byte 2 is the type, byte 4 the entry count and byte 18 the low
    // byte of the entry offset (240 lies past the end). Byte 22+14 is the bit count, and 22+6 is
    // the third width byte, which makes the width 0x100002. The cut file keeps only 2 of the 8
    // colour bytes.
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
    } cases[] = {
        {"empty", {}},
        {"type 3", with(2, 3)},
        {"no entries", with(4, 0)},
        {"entry beyond the file", with(18, 0xF0)},
        {"colour rows cut", std::vector<uint8_t>(good.begin(), good.begin() + 22 + 40 + 8 + 2)},
        {"12 bits", with(22 + 14, 12)},
        {"huge width", with(22 + 6, 0x10)},
        {"not a PNG after all",
         IconFile({{1, 1, 32, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}}})},
    };
    // Each case must throw EInvalidGraphic with exactly this message. Returning normally records a
    // failure, and any other exception escapes and fails the test.
    for (const auto& c : cases) {
        try {
            Load(c.Data);
            ADD_FAILURE() << c.Name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "Icon image is not valid") << c.Name;
        }
    }
}

TEST(IconGraphic, PeersReadOursAndWeReadTheirs) {
    // Registers the program's formats, which the file-based load and save below go through.
    RegisterProgramFormats();
    TTempFolder dir;
    std::string log;
    const std::string src = dir.File("src.png");
    // A 48x48 plasma picture with a fixed seed, so every run starts from the same source.
    ASSERT_EQ(
        fmttest::Run("/usr/bin/convert -size 48x48 -seed 3 plasma:fractal -depth 8 '" + src + "'",
                     &log),
        0)
        << log;
    const struct {
        const char* Name;
        const char* Options;
    } theirs[] = {
        {"sizes.ico", "-define icon:auto-resize=48,32,16"},
        {"one.ico", "-resize 32x32"},
        {"alpha.ico", "-resize 32x32 -alpha set -channel A -fx 'i<w/2' +channel"},
        {"png256.ico", "-resize 256x256"},
    };
    for (const auto& c : theirs) {
        SCOPED_TRACE(c.Name);
        const std::string out = dir.File(c.Name);
        ASSERT_EQ(
            fmttest::Run("/usr/bin/convert '" + src + "' " + c.Options + " '" + out + "'", &log), 0)
            << log;
        std::unique_ptr<TDibGraphic> ours;
        ASSERT_NO_THROW(ours = LoadGraphicFromFile(out));
        // ImageMagick's largest entry first; the 32-pixel one is what we show.
        std::string select = std::string(c.Name) == "sizes.ico" ? "1" : "0";
        // ImageMagick flattens its chosen frame onto white, and our decoding must match it within
        // 1 per channel.
        const TRgbPicture theirsDecoded =
            DecodeWithImageMagick(out, std::stoi(select), "-background white -flatten");
        EXPECT_LE(MaxChannelDifference(*ours, theirsDecoded), 1);
    }
    // Our writer keeps the top-left 32 columns of this 40x20 picture and pads the rows below 20
    // with black, so ImageMagick must see a 32x32 icon showing exactly that.
    TDibGraphic picture;
    Paint(picture, ifTrueColor, 40, 20);
    const std::string out = dir.File("ours.ico");
    SaveGraphicToFile(picture, out);
    const TRgbPicture theirsDecoded = DecodeWithImageMagick(out);
    ASSERT_EQ(theirsDecoded.Width, 32);
    ASSERT_EQ(theirsDecoded.Height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(theirsDecoded.At(x, y), y < 20 ? picture.GetPixel(x, y) : 0u)
                << x << "," << y;
}

} // namespace
