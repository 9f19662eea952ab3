/*
 * Exercises TTgaGraphic: the header and layout written for 8-bit and true-colour pictures, and the
 * decoding of each accepted image type. Those types are plain, run-length, grey and colour-mapped,
 * with 16, 24 and 32-bit pixels, stored top-down or bottom-up. It also checks the message each
 * refused file raises, and the exchange of files with netpbm and ImageMagick. Input files are
 * assembled byte by byte with Tga and read back through Load. Row turns a picture row into a
 * vector, so rows compare, and print, as a whole.
 */
#include "FormatTestSupport.h"

#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TgaGraphic.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

std::unique_ptr<TTgaGraphic> Load(const std::vector<uint8_t>& Data) {
    return LoadBytes<TTgaGraphic>(Data);
}

// Gives the text of the EGbmError the load raises; the messages name the read step that failed,
// header or data.
std::string LoadError(const std::vector<uint8_t>& Data) {
    return LoadBytesError<TTgaGraphic, EGbmError>(Data);
}

// An 18-byte header, then Rest (ID, map, pixels) as it stands.
std::vector<uint8_t> Tga(int Type, int Bits, int W, int H, uint8_t Descriptor,
                         const std::vector<uint8_t>& Rest, int MapType = 0, int MapFirst = 0,
                         int MapLength = 0, int MapBits = 0, int IdLength = 0) {
    // Header bytes, with 16-bit fields low byte first: ID length, map type, image type, first map
    // entry (2), map length (2), map entry bits, four zero origin bytes, width (2), height (2),
    // bits per pixel and descriptor. The uint8_t casts keep only the low byte, so a W above 65535
    // wraps.
    std::vector<uint8_t> b = {uint8_t(IdLength),
                              uint8_t(MapType),
                              uint8_t(Type),
                              uint8_t(MapFirst),
                              uint8_t(MapFirst >> 8),
                              uint8_t(MapLength),
                              uint8_t(MapLength >> 8),
                              uint8_t(MapBits),
                              0,
                              0,
                              0,
                              0,
                              uint8_t(W),
                              uint8_t(W >> 8),
                              uint8_t(H),
                              uint8_t(H >> 8),
                              uint8_t(Bits),
                              Descriptor};
    // Rest follows the 18 bytes unchanged, so it must hold the ID, then the map, then the pixels,
    // in that order.
    b.insert(b.end(), Rest.begin(), Rest.end());
    return b;
}

std::vector<TColor> Row(const TDibGraphic& G, int Y) {
    std::vector<TColor> r;
    for (int x = 0; x < G.Width(); ++x)
        r.push_back(G.GetPixel(x, Y));
    return r;
}

// Grey and 256 colour are both written as image type 1, with a map of 256 entries of 24 bits and
// 8-bit indices. True colour is written as type 2 with 24-bit pixels. The descriptor is 0 in every
// case.
TEST(TgaGraphic, RoundTripAndWrittenLayout) {
    for (TImageFormat f : {ifGray256, ifColor256, ifTrueColor}) {
        TTgaGraphic g;
        Paint(g, f, 13, 5);
        const std::vector<uint8_t> b = SaveToBytes(g);
        const bool mapped = f != ifTrueColor;
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[1], mapped ? 1 : 0);
        EXPECT_EQ(b[2], mapped ? 1 : 2);
        EXPECT_EQ(b[5] | (b[6] << 8), mapped ? 256 : 0);
        EXPECT_EQ(b[7], mapped ? 24 : 0);
        EXPECT_EQ(b[16], mapped ? 8 : 24);
        EXPECT_EQ(b[17], 0);
        // For 13 by 5, mapped files are 18 + 768 + 65 = 851 bytes, and true colour files are 18 +
        // 195 = 213.
        EXPECT_EQ(b.size(), 18u + (mapped ? 768 + 13 * 5 : 13 * 5 * 3));
        const auto loaded = Load(b);
        // Grey comes back as ifColor256, with its greys held in the palette.
        EXPECT_EQ(loaded->ImageFormat(), mapped ? ifColor256 : ifTrueColor);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(Row(*loaded, y), Row(g, y)) << y;
    }
    // The first row in the file is the bottom row of the picture.
    TTgaGraphic g;
    g.NewImage(1, 2, ifTrueColor, nullptr, 0, 0);
    // Only the lower pixel is set. Its bytes lead the pixel data in blue, green, red order, so
    // 0x112233 is written as 33 22 11.
    g.SetPixel(0, 1, 0x112233);
    const std::vector<uint8_t> b = SaveToBytes(g);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18, b.begin() + 21),
              (std::vector<uint8_t>{0x33, 0x22, 0x11}));
}

// Bitmaps, 16-shade grey and 16 colours throw ETgaError when saved; a save that returns records a
// failure.
TEST(TgaGraphic, OtherFormatsAreRefusedForWriting) {
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16}) {
        TTgaGraphic g;
        g.NewImage(2, 2, f, nullptr, 0, 0);
        try {
            SaveToBytes(g);
            ADD_FAILURE() << int(f);
        } catch (const ETgaError& e) {
            EXPECT_EQ(e.Message(), "TARGA image must be true color or 8 bit with palette");
        }
    }
}

// Each case gives a file, its loaded format, and its top and bottom rows. Pixels are stored blue,
// green, red, so bytes 1, 2, 3 read as 0x030201. Descriptor 0x20 marks the first stored row as the
// top, and descriptor 0 marks it as the bottom. In 16-bit pixels red sits in bits 10 to 14, green
// in 5 to 9 and blue in 0 to 4, each multiplied by 8: 0x7C1F gives 0xF800F8, and 0x0421 gives
// 0x080808.
TEST(TgaGraphic, ReadsEveryAcceptedLayout) {
    const struct {
        const char* Name;
        std::vector<uint8_t> File;
        TImageFormat Format;
        std::vector<TColor> Top, Bottom;
    } cases[] = {
        {"24-bit top-down",
         Tga(2, 24, 2, 2, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         ifTrueColor,
         {0x030201, 0x060504},
         {0x090807, 0x0C0B0A}},
        {"24-bit bottom-up",
         Tga(2, 24, 2, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         ifTrueColor,
         {0x090807, 0x0C0B0A},
         {0x030201, 0x060504}},
        // 5 bits each of red, green, blue: components come out as multiples of 8.
        {"16-bit",
         Tga(2, 16, 2, 1, 0, {0x1F, 0x7C, 0x21, 0x04}),
         ifTrueColor,
         {0xF800F8, 0x080808},
         {0xF800F8, 0x080808}},
        {"32-bit drops the fourth byte",
         Tga(2, 32, 1, 1, 8, {1, 2, 3, 0x80}),
         ifTrueColor,
         {0x030201},
         {0x030201}},
        // A repeat packet running from the first row into the second, then raw pixels.
        {"run-length across rows",
         Tga(10, 24, 2, 2, 0x20, {0x82, 1, 2, 3, 0x00, 9, 8, 7}),
         ifTrueColor,
         {0x030201, 0x030201},
         {0x030201, 0x070809}},
        {"grey",
         Tga(3, 8, 2, 1, 0, {0, 200}),
         ifColor256,
         {0x000000, 0xC8C8C8},
         {0x000000, 0xC8C8C8}},
        {"grey run-length",
         Tga(11, 8, 3, 1, 0, {0x82, 77}),
         ifColor256,
         {0x4D4D4D, 0x4D4D4D, 0x4D4D4D},
         {0x4D4D4D, 0x4D4D4D, 0x4D4D4D}},
        // Map entries placed from the first-entry index on; an ID before the map.
        {"mapped from entry 5",
         Tga(1, 8, 2, 1, 0, {'i', 'd', 1, 2, 3, 4, 5, 6, 5, 6}, 1, 5, 2, 24, 2),
         ifColor256,
         {0x030201, 0x060504},
         {0x030201, 0x060504}},
        {"mapped run-length, 32-bit map",
         Tga(9, 8, 2, 1, 0, {1, 2, 3, 0xFF, 0x81, 0}, 1, 0, 1, 32),
         ifColor256,
         {0x030201, 0x030201},
         {0x030201, 0x030201}},
        {"mapped, 16-bit map",
         Tga(1, 8, 1, 1, 0, {0x00, 0x7C, 0}, 1, 0, 1, 16),
         ifColor256,
         {0xF80000},
         {0xF80000}},
        {"true colour with a map to skip",
         Tga(2, 24, 1, 1, 0, {9, 9, 9, 1, 2, 3}, 1, 0, 1, 24),
         ifTrueColor,
         {0x030201},
         {0x030201}},
    };
    // A run-length packet starts with a byte whose high bit marks a repeat and whose low seven
    // bits are the count less one. So 0x82 repeats one pixel three times, covering row 0 and the
    // first pixel of row 1, and 0x00 then brings one raw pixel. In "mapped from entry 5" the two
    // ID bytes are skipped, and the two map entries become palette entries 5 and 6, which pixel
    // indices 5 and 6 select. A map before true-colour pixels is skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto g = Load(c.File);
        EXPECT_EQ(g->ImageFormat(), c.Format);
        EXPECT_EQ(Row(*g, 0), c.Top);
        // The last row is the bottom one; in one-row files the top and bottom are the same row.
        EXPECT_EQ(Row(*g, g->Height() - 1), c.Bottom);
    }
    // Grey files carry a grey ramp as their palette.
    const auto grey = Load(Tga(3, 8, 1, 1, 0, {0}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(PaletteEntryColor(grey->LogPalette.palPalEntry[i]), RGBToColor(i, i, i));
}

// Header failures are fewer than 18 bytes, image type 4, 12 bits, 16-bit grey, a mapped type with
// map type 0, 16-bit indices and zero width. Data failures come once the header passes. They are
// sizes of 65535 by 65535 followed by a few bytes, plain or run-length; pixels or map entries one
// short; a repeat packet cut inside its colour; and packets covering 2 of 4 pixels before the data
// ends.
TEST(TgaGraphic, RefusalsNameTheStep) {
    const struct {
        const char* Name;
        std::vector<uint8_t> File;
        const char* Message;
    } cases[] = {
        {"short header", std::vector<uint8_t>(17, 0), "gbm_read_header failed."},
        {"image type 4", Tga(4, 24, 1, 1, 0, {1, 2, 3}), "gbm_read_header failed."},
        {"12 bits", Tga(2, 12, 1, 1, 0, {1, 2}), "gbm_read_header failed."},
        {"grey 16 bits", Tga(3, 16, 1, 1, 0, {1, 2}), "gbm_read_header failed."},
        {"mapped without a map", Tga(1, 8, 1, 1, 0, {0}), "gbm_read_header failed."},
        {"mapped 16-bit indices", Tga(1, 16, 1, 1, 0, {0, 0, 0, 0, 0}, 1, 0, 1, 24),
         "gbm_read_header failed."},
        {"zero width", Tga(2, 24, 0, 1, 0, {}), "gbm_read_header failed."},
        {"huge", Tga(2, 24, 65535, 65535, 0, {1, 2, 3}), "gbm_read_data failed."},
        {"huge run-length", Tga(10, 24, 65535, 65535, 0, {0xFF, 1, 2, 3}), "gbm_read_data failed."},
        {"pixels short", Tga(2, 24, 2, 1, 0, {1, 2, 3, 4, 5}), "gbm_read_data failed."},
        {"map short", Tga(1, 8, 1, 1, 0, {1, 2}, 1, 0, 2, 24), "gbm_read_data failed."},
        {"run cut", Tga(10, 24, 4, 1, 0, {0x83, 1, 2}), "gbm_read_data failed."},
        {"runs end early", Tga(10, 24, 4, 1, 0, {0x81, 1, 2, 3}), "gbm_read_data failed."},
    };
    // The case name is printed with any mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.File), c.Message) << c.Name;
}

// The independent Targa decoder is netpbm's: ImageMagick 6 turns bottom-up files
// upside down.
TEST(TgaGraphic, PeersReadOursAndWeReadTheirs) {
    // Registers the format classes that LoadGraphicFromFile and SaveGraphicToFile below look up.
    RegisterProgramFormats();
    TTempFolder dir;
    std::string log;
    const std::string src = dir.File("src.ppm");
    // A fixed seed keeps the 37 by 21 source the same on every run.
    ASSERT_EQ(
        fmttest::Run("/usr/bin/convert -size 37x21 -seed 3 plasma:fractal -depth 8 '" + src + "'",
                     &log),
        0)
        << log;
    TDibGraphic source;
    {
        auto s = LoadGraphicFromFile(src);
        source.Assign(s.get());
    }
    // Netpbm makes run-length, plain, mapped and grey files, and ImageMagick makes top-down ones,
    // plain and run-length. pnmquant 200 cuts the colours to at most 200 so that pamtotga -cmap
    // can write a map.
    const struct {
        const char* Name;
        const char* Command; // {in}, {out}
        TImageFormat Format;
    } theirs[] = {
        {"np_rle.tga", "pamtotga {in} > {out}", ifTrueColor},
        {"np_plain.tga", "pamtotga -norle {in} > {out}", ifTrueColor},
        {"np_cmap.tga", "pnmquant 200 {in} | pamtotga -cmap > {out}", ifColor256},
        {"np_grey.tga", "ppmtopgm {in} | pamtotga -norle > {out}", ifColor256},
        {"im_topdown.tga", "/usr/bin/convert {in} -orient TopLeft {out}", ifTrueColor},
        {"im_topdown_rle.tga", "/usr/bin/convert {in} -orient TopLeft -compress RLE {out}",
         ifTrueColor},
    };
    for (const auto& c : theirs) {
        SCOPED_TRACE(c.Name);
        std::string command = c.Command;
        const std::string out = dir.File(c.Name);
        // Each command holds {in} and {out} once; find and replace touch only the first
        // occurrence.
        command.replace(command.find("{in}"), 4, "'" + src + "'");
        command.replace(command.find("{out}"), 5, "'" + out + "'");
        // In a subshell, so that what the tool says on stderr stays out of the file.
        ASSERT_EQ(fmttest::Run("(" + command + ")", &log), 0) << log;
        std::unique_ptr<TDibGraphic> ours;
        // ASSERT stops the case on a failed load, before ours is used.
        ASSERT_NO_THROW(ours = LoadGraphicFromFile(out));
        EXPECT_EQ(ours->ImageFormat(), c.Format);
        // Compared with what netpbm decodes from the same file.
        ASSERT_EQ(fmttest::Run("(tgatoppm '" + out + "' > '" + out + ".ppm')", &log), 0) << log;
        // Our pixels are compared with the plain PPM that tgatoppm wrote, as ImageMagick decodes
        // it.
        EXPECT_EQ(MaxChannelDifference(*ours, DecodeWithImageMagick(out + ".ppm")), 0);
    }
    // Our writer's three formats must decode through tgatoppm to the same pixels; the one file
    // ours.tga is rewritten for each format.
    for (TImageFormat f : {ifGray256, ifColor256, ifTrueColor}) {
        SCOPED_TRACE(int(f));
        TDibGraphic picture;
        Paint(picture, f, 29, 17);
        const std::string out = dir.File("ours.tga");
        SaveGraphicToFile(picture, out);
        ASSERT_EQ(fmttest::Run("(tgatoppm '" + out + "' > '" + out + ".ppm')", &log), 0) << log;
        EXPECT_EQ(MaxChannelDifference(picture, DecodeWithImageMagick(out + ".ppm")), 0);
    }
}

} // namespace
