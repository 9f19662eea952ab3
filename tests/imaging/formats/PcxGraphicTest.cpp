/*
 * Exercises the PCX graphic from both ends. Pictures of every format are saved and reloaded, and
 * the header and trailing palette the writer produces are checked, along with run-length coding,
 * the inverted two-colour palette and plane layouts the writer never emits. Further tests cover
 * exact refusal messages for damaged headers and data, reading and writing at a stream position
 * with progress reports, and files exchanged with external converters. PcxFile builds raw input
 * from a 128-byte header and already coded data, so the reader can be fed layouts independent of
 * the writer. ColourDifference compares colours, not formats, because grey palettes are read back
 * as colour palettes.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/PcxGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fmttest;

namespace {

// Little-endian 16-bit field at At; At + 1 must lie inside B.
uint16_t Get16(const std::vector<uint8_t>& B, size_t At) {
    return uint16_t(B[At] | (B[At + 1] << 8));
}

std::unique_ptr<TPcxGraphic> Load(const std::vector<uint8_t>& Data) {
    return LoadBytes<TPcxGraphic>(Data);
}

std::string LoadError(const std::vector<uint8_t>& Data) {
    return LoadBytesError<TPcxGraphic, EGbmError>(Data);
}

// Colours of every pixel agree (formats may differ: grey palettes come back as
// colour palettes).
std::string ColourDifference(const TDibGraphic& A, const TDibGraphic& B) {
    // Sizes are checked first, so the pixel loop never reads outside either picture; the first
    // mismatching pixel is named, as in "pixel (3,0) differs".
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return "size differs";
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if (A.GetPixel(x, y) != B.GetPixel(x, y))
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") differs";
    return {};
}

// A PCX file: 128-byte header, then Data as it stands (already run-length coded).
std::vector<uint8_t> PcxFile(int Bits, int Planes, int W, int H, int BytesPerLine,
                             const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> b(128, 0);
    // Manufacturer 10, version 5 and run-length encoding 1; the refusal test shows that changing
    // any of these fails the header read.
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = uint8_t(Bits);
    // Xmax and Ymax hold the last column and row, with Xmin and Ymin left 0; only the low byte is
    // set, so W and H above 256 do not fit.
    b[8] = uint8_t(W - 1);
    b[10] = uint8_t(H - 1);
    // Horizontal and vertical resolution 200 and 100, which the plane-layout test reads back as
    // XDpi and YDpi.
    b[12] = 200;
    b[14] = 100;
    // Plane count and bytes per line per plane; nothing is appended after Data, so no 256-colour
    // palette trailer exists.
    b[65] = uint8_t(Planes);
    b[66] = uint8_t(BytesPerLine);
    b.insert(b.end(), Data.begin(), Data.end());
    return b;
}

// Format is painted, Read is what the file loads as, and Width gives row lengths that fill or
// leave part of a byte, as 37 one-bit pixels take five bytes with three spare bits.
struct TRoundTrip {
    TImageFormat Format;
    TImageFormat Read;
    int Width;
};

class PcxRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(PcxRoundTrip, PixelsPaletteAndResolutionComeBack) {
    const TRoundTrip c = GetParam();
    TPcxGraphic original;
    Paint(original, c.Format, c.Width, 9, 150);
    // Paint sets both resolutions to 150; raising only Y to 300 makes swapped header fields
    // visible.
    original.SetYDpi(300);
    const auto loaded = Load(SaveToBytes(original));
    EXPECT_EQ(loaded->ImageFormat(), c.Read);
    EXPECT_EQ(ColourDifference(original, *loaded), "");
    EXPECT_EQ(loaded->XDpi(), 150);
    EXPECT_EQ(loaded->YDpi(), 300);
}

// The grey formats have no counterpart in the file and come back as colour formats of the same
// depth.
INSTANTIATE_TEST_SUITE_P(Formats, PcxRoundTrip,
                         ::testing::Values(TRoundTrip{ifBlackWhite, ifBlackWhite, 1},
                                           TRoundTrip{ifBlackWhite, ifBlackWhite, 37},
                                           TRoundTrip{ifGray16, ifColor16, 5},
                                           TRoundTrip{ifColor16, ifColor16, 36},
                                           TRoundTrip{ifGray256, ifColor256, 17},
                                           TRoundTrip{ifColor256, ifColor256, 64},
                                           TRoundTrip{ifTrueColor, ifTrueColor, 3},
                                           TRoundTrip{ifTrueColor, ifTrueColor, 130}));

TEST(PcxGraphic, HeaderFieldsAsWritten) {
    const struct {
        TImageFormat Format;
        int Width;
        int Bits, Planes, BytesPerLine;
        size_t Size; // without the data
    } cases[] = {
        {ifTrueColor, 3, 8, 3, 4, 128},   {ifBlackWhite, 1, 1, 1, 2, 128},
        {ifColor16, 5, 4, 1, 4, 128},     {ifGray256, 7, 8, 1, 8, 128 + 769},
        {ifBlackWhite, 17, 1, 1, 4, 128},
    };
    // Bytes per line is the row size per plane rounded up to even: 3 true-colour pixels take 3,
    // written 4; 1 and 17 one-bit pixels take 1 and 3, written 2 and 4; 5 four-bit pixels take 3,
    // written 4; 7 grey pixels give 8.
    for (const auto& c : cases) {
        TPcxGraphic g;
        g.NewImage(c.Width, 2, c.Format, nullptr, 96, 72);
        const std::vector<uint8_t> b = SaveToBytes(g);
        SCOPED_TRACE(int(c.Format));
        EXPECT_EQ(b[0], 10);
        EXPECT_EQ(b[1], 5);
        EXPECT_EQ(b[2], 1);
        EXPECT_EQ(b[3], c.Bits);
        EXPECT_EQ(Get16(b, 8), c.Width - 1);
        EXPECT_EQ(Get16(b, 10), 1);
        EXPECT_EQ(Get16(b, 12), 96);
        EXPECT_EQ(Get16(b, 14), 72);
        EXPECT_EQ(b[65], c.Planes);
        EXPECT_EQ(Get16(b, 66), c.BytesPerLine);
        // Palette-information field, 1 in every case here.
        EXPECT_EQ(Get16(b, 68), 1);
        EXPECT_GT(b.size(), c.Size);
        if (c.Bits == 8 && c.Planes == 1) {
            // A 256-colour file ends in the marker 12 and 256 RGB triplets, 769 bytes; size minus
            // 3 is the last triplet's red, 255 for the grey ramp.
            EXPECT_EQ(b[b.size() - 769], 12);
            EXPECT_EQ(b[b.size() - 3], 255); // the last grey entry
        }
    }
    // The 16-colour header palette holds the image palette.
    TPcxGraphic c16;
    // The 16 header palette entries start at byte 16, three bytes each, so entry 9 occupies bytes
    // 43..45.
    c16.NewImage(2, 2, ifColor16, nullptr, 0, 0);
    const std::vector<uint8_t> b = SaveToBytes(c16);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16 + 3 * 9, b.begin() + 16 + 3 * 10),
              (std::vector<uint8_t>{85, 85, 255}));
}

TEST(PcxGraphic, RunLengthCoding) {
    // A lone byte of 0xC0 or more is a run of one; 100 equal bytes are 63 + 37.
    TPcxGraphic g;
    g.NewImage(101, 1, ifColor256, nullptr, 0, 0);
    uint8_t* row = g.ScanLine(0);
    row[0] = 0xC5;
    for (int x = 1; x <= 100; ++x)
        row[x] = 7;
    const std::vector<uint8_t> b = SaveToBytes(g);
    // 101 pixels, bytes per line 102: the pad byte 0 ends the row.
    const std::vector<uint8_t> expected = {0xC1, 0xC5, 0xFF, 7, 0xE5, 7, 0};
    // The bytes between the 128-byte header and the 769-byte palette trailer are the whole coded
    // row.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.end() - 769), expected);

    // Runs continue across rows when reading: two rows of four bytes in one run of 8.
    const auto loaded = Load(PcxFile(8, 3, 1, 2, 4, {0xC8, 0x40, 0xC8, 0x80, 0xC8, 0x20}));
    EXPECT_EQ(loaded->GetPixel(0, 0), RGBToColor(0x40, 0x40, 0x80));
    EXPECT_EQ(loaded->GetPixel(0, 1), RGBToColor(0x80, 0x20, 0x20));
}

TEST(PcxGraphic, DarkSecondEntryIsWrittenInverted) {
    TLogPalette whiteOnBlack{};
    whiteOnBlack.palVersion = kPaletteVersion;
    // Entry 0 is white and entry 1 stays zero, black, so the second entry is the darker one.
    whiteOnBlack.palNumEntries = 2;
    whiteOnBlack.palPalEntry[0] = {255, 255, 255, 0};
    TPcxGraphic g;
    g.NewImage(8, 1, ifBlackWhite, &whiteOnBlack, 0, 0);
    g.ScanLine(0)[0] = 0x0F; // four white, four black pixels
    // One image byte is padded to the even line length 2 with a plain 0, and nothing follows a
    // 1-bit image, so the file ends there.
    const std::vector<uint8_t> b = SaveToBytes(g);
    // Bit 1 is the brighter colour in the file; 0xF0 is a run of one.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.end()),
              (std::vector<uint8_t>{0xC1, 0xF0, 0}));
    const auto loaded = Load(b);
    // On reading, the palette is in file order, black then white, and pixel 0 becomes index 1
    // while still showing white.
    EXPECT_EQ(PaletteEntryColor(loaded->LogPalette.palPalEntry[0]), 0x000000u);
    EXPECT_EQ(PaletteEntryColor(loaded->LogPalette.palPalEntry[1]), 0xFFFFFFu);
    EXPECT_EQ(loaded->GetPixelIndex(0, 0), 1);
    EXPECT_EQ(ColourDifference(g, *loaded), "");
}

TEST(PcxGraphic, PlaneLayoutsOfOtherWriters) {
    // Four 1-bit planes: plane k is bit k of the pixel.
    const auto planar = Load(PcxFile(1, 4, 3, 1, 2,
                                     {0xA0, 0,    // plane 0: pixels 0, 2
                                      0x60, 0,    // plane 1: pixels 1, 2
                                      0x20, 0,    // plane 2: pixel 2
                                      0x20, 0})); // plane 3: pixel 2
    // A pixel's index sums its plane bits weighted 1, 2, 4 and 8: pixel 0 has plane 0 only, 1;
    // pixel 1 plane 1, 2; pixel 2 all four, 15.
    ASSERT_EQ(planar->ImageFormat(), ifColor16);
    EXPECT_EQ(planar->GetPixelIndex(0, 0), 1);
    EXPECT_EQ(planar->GetPixelIndex(1, 0), 2);
    EXPECT_EQ(planar->GetPixelIndex(2, 0), 15);
    // Red, green, blue and alpha planes: the alpha plane is dropped.
    const auto rgba = Load(PcxFile(8, 4, 2, 1, 2, {1, 2, 3, 4, 5, 6, 0xC2, 0xFF}));
    ASSERT_EQ(rgba->ImageFormat(), ifTrueColor);
    EXPECT_EQ(rgba->GetPixel(0, 0), RGBToColor(1, 3, 5));
    EXPECT_EQ(rgba->GetPixel(1, 0), RGBToColor(2, 4, 6));
    EXPECT_EQ(rgba->XDpi(), 200);
    EXPECT_EQ(rgba->YDpi(), 100);
}

TEST(PcxGraphic, RefusedFilesNameTheStep) {
    TPcxGraphic good;
    Paint(good, ifColor256, 10, 4);
    const std::vector<uint8_t> valid = SaveToBytes(good);
    // Copies the valid file with one byte replaced, so each case differs from a loadable file in
    // one place.
    auto with = [&](size_t At, uint8_t Value) {
        std::vector<uint8_t> b = valid;
        b[At] = Value;
        return b;
    };
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
        const char* Message;
    } cases[] = {
        {"manufacturer", with(0, 11), "gbm_read_header failed."},
        {"version 4", with(1, 4), "gbm_read_header failed."},
        {"version 6", with(1, 6), "gbm_read_header failed."},
        {"encoding", with(2, 0), "gbm_read_header failed."},
        {"2 bits", with(3, 2), "gbm_read_header failed."},
        {"2 planes", with(65, 2), "gbm_read_header failed."},
        {"Xmin above Xmax", with(4, 20), "gbm_read_header failed."},
        {"short bytes per line", with(66, 4), "gbm_read_header failed."},
        {"short header", std::vector<uint8_t>(valid.begin(), valid.begin() + 70),
         "gbm_read_header failed."},
        {"palette marker", with(valid.size() - 769, 0), "gbm_read_data failed."},
        {"no data", std::vector<uint8_t>(valid.begin(), valid.begin() + 128),
         "gbm_read_data failed."},
        {"run cut", PcxFile(8, 3, 4, 4, 4, {0xFF}), "gbm_read_data failed."},
        {"no pixel data", PcxFile(8, 3, 4, 4, 4, {}), "gbm_read_data failed."},
    };
    // Header damage and data damage report different steps: Xmin 20 above Xmax 9, 4 bytes per line
    // for 10 pixels, the palette marker zeroed 769 bytes from the end, a lone run count 0xFF with
    // no value, and files with no pixel data.
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.Data), c.Message) << c.Name;
    // Bytes 8..9 become 0xFFFE and 10..11 0xFFFF, so the header claims 65535 x 65536 pixels and
    // 65535 bytes per line over two data bytes.
    std::vector<uint8_t> huge = PcxFile(8, 3, 1, 1, 1, {0xC1, 0});
    huge[9] = huge[10] = huge[11] = 0xFF; // 65535 x 65536
    huge[8] = 0xFE;
    huge[66] = huge[67] = 0xFF;
    EXPECT_EQ(LoadError(huge), "gbm_read_data failed."); // refused before allocating
}

TEST(PcxGraphic, ReadsFromTheStreamPositionAndReportsProgress) {
    TPcxGraphic original;
    Paint(original, ifTrueColor, 6, 20);
    std::vector<uint8_t> b = {1, 2, 3};
    const std::vector<uint8_t> pcx = SaveToBytes(original);
    b.insert(b.end(), pcx.begin(), pcx.end());
    TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
    // The PCX starts after three unrelated bytes; the reader must begin at the stream's position,
    // not at 0.
    s.SetPosition(3);
    TPcxGraphic loaded;
    std::vector<int> steps;
    loaded.OnProgress = [&](TObject*, uint8_t P) { steps.push_back(P); };
    loaded.LoadFromStream(s);
    EXPECT_EQ(ColourDifference(original, loaded), "");
    // At least one report for each of the 20 rows, starting at 0, ending at 100 and never going
    // back.
    ASSERT_GE(steps.size(), 20u);
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 100);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

TEST(PcxGraphic, WritesAtTheStreamPosition) {
    TPcxGraphic g;
    Paint(g, ifBlackWhite, 9, 3, 120);
    TMemoryStream s;
    s.WriteBuffer("abcd", 4);
    g.SaveToStream(s);
    const std::vector<uint8_t> b = Bytes(s);
    EXPECT_EQ(b[4], 10);
    // Header offset 12 holds the horizontal resolution 120 given to Paint; finding it at stream
    // offset 4 + 12 shows that the header was written at the position, not at 0.
    EXPECT_EQ(Get16(b, 4 + 12), 120); // the resolution lands in this file's header
    // Saving leaves the position at the end, after the four prefix bytes and the whole file.
    EXPECT_EQ(s.Position(), s.Size());
    s.SetPosition(4);
    TPcxGraphic loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(ColourDifference(g, loaded), "");
}

// ImageMagick 6 inverts every 1-bit PCX file (netpbm's as well as ours); netpbm is
// the peer for those.
TEST(PcxGraphic, PeersReadOursAndWeReadTheirs) {
    TTempFolder dir;
    const std::string src = dir.File("src.ppm");
    std::string log;
    // A 37 x 21 plasma picture with a fixed seed, so every run converts the same source.
    ASSERT_EQ(
        fmttest::Run("/usr/bin/convert -size 37x21 -seed 3 plasma:fractal -depth 8 '" + src + "'",
                     &log),
        0)
        << log;
    const struct {
        const char* Name;
        const char* Command; // {in}, {out}
        TImageFormat Format;
    } theirs[] = {
        {"im_rgb.pcx", "/usr/bin/convert {in} {out}", ifTrueColor},
        {"im_pal.pcx", "/usr/bin/convert {in} -colors 200 -type Palette {out}", ifColor256},
        {"np_bw.pcx", "/usr/bin/convert {in} -threshold 50% pbm:- | ppmtopcx > {out}",
         ifBlackWhite},
        {"np_planes.pcx", "pnmquant 16 {in} | ppmtopcx > {out}", ifColor16},
        {"np_packed.pcx", "pnmquant 16 {in} | ppmtopcx -packed > {out}", ifColor16},
        {"np_8bit.pcx", "pnmquant 16 {in} | ppmtopcx -8bit > {out}", ifColor256},
    };
    for (const auto& c : theirs) {
        SCOPED_TRACE(c.Name);
        const std::string out = dir.File(c.Name);
        std::string command = c.Command;
        // Paths replace the placeholders in single quotes; the parentheses below run each pipeline
        // as one subshell command.
        command.replace(command.find("{in}"), 4, "'" + src + "'");
        command.replace(command.find("{out}"), 5, "'" + out + "'");
        ASSERT_EQ(fmttest::Run("(" + command + ")", &log), 0) << log;
        TPcxGraphic g;
        ASSERT_NO_THROW(g.LoadFromFile(out));
        EXPECT_EQ(g.ImageFormat(), c.Format);
        if (c.Format != ifBlackWhite) {
            EXPECT_EQ(MaxChannelDifference(g, DecodeWithImageMagick(out)), 0);
        }
        // Each foreign file is also decoded by pcxtoppm and must match what we read, 1-bit files
        // included.
        ASSERT_EQ(fmttest::Run("(pcxtoppm '" + out + "' > '" + out + ".ppm')", &log), 0) << log;
        EXPECT_EQ(MaxChannelDifference(g, DecodeWithImageMagick(out + ".ppm")), 0);
    }
    // Our files in all six formats go to the same two decoders; 1-bit files skip the first
    // comparison for the reason given above the test.
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifGray256, ifColor256, ifTrueColor}) {
        SCOPED_TRACE(int(f));
        TPcxGraphic g;
        Paint(g, f, 29, 17);
        const std::string out = dir.File("ours.pcx");
        g.SaveToFile(out);
        if (f != ifBlackWhite) {
            EXPECT_EQ(MaxChannelDifference(g, DecodeWithImageMagick(out)), 0);
        }
        ASSERT_EQ(fmttest::Run("(pcxtoppm '" + out + "' > '" + out + ".ppm')", &log), 0) << log;
        EXPECT_EQ(MaxChannelDifference(g, DecodeWithImageMagick(out + ".ppm")), 0);
    }
}

} // namespace
