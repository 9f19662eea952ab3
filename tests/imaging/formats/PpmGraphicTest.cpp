/*
 * Exercises TPpmGraphic on the P1 to P6 netpbm formats. It covers round trips for each format in
 * plain and binary mode, the exact bytes written, the wrapping of plain text lines, files laid out
 * as other writers lay them out, the refusal of damaged input, and the exchange of files with
 * ImageMagick and netpbm tools started through fmttest::Run. Byte input goes through the Load and
 * LoadError helpers below. Pictures come from Paint and are compared pixel by pixel or with
 * MaxChannelDifference.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/PpmGraphic.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace fmttest;
using namespace std::string_literals;

namespace {

// Bytes of S as they stand; a literal with the s suffix keeps embedded zero bytes that a plain C
// string would end at.
std::vector<uint8_t> Text(const std::string& S) {
    return std::vector<uint8_t>(S.begin(), S.end());
}

std::unique_ptr<TPpmGraphic> Load(const std::vector<uint8_t>& Data) {
    return LoadBytes<TPpmGraphic>(Data);
}

// Gives the text of the ELumivorError the load raises, which DamagedFilesAreNotValid compares with
// one fixed message.
std::string LoadError(const std::vector<uint8_t>& Data) {
    return LoadBytesError<TPpmGraphic, ELumivorError>(Data);
}

// Format is what gets painted, Binary the save mode, Read the format expected after loading and
// Magic the two characters the file must start with.
struct TRoundTrip {
    TImageFormat Format;
    bool Binary;
    TImageFormat Read;
    const char* Magic;
};

class PpmRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(PpmRoundTrip, ColoursComeBackInTheKindsFormat) {
    const TRoundTrip c = GetParam();
    TPpmGraphic original;
    Paint(original, c.Format, 75, 6);
    original.Binary = c.Binary;
    const std::vector<uint8_t> b = SaveToBytes(original);
    // Only the first two bytes are compared, so the rest of the header is not checked here.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 2), c.Magic);
    const auto loaded = Load(b);
    EXPECT_EQ(loaded->Binary, c.Binary);
    // Sixteen-shade grey comes back as 256 grey, and 16 or 256 colours come back as true colour,
    // as the table below states, yet every pixel must still match exactly.
    EXPECT_EQ(loaded->ImageFormat(), c.Read);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 75; ++x)
            ASSERT_EQ(loaded->GetPixel(x, y), original.GetPixel(x, y)) << x << "," << y;
}

// One row per kind: painted format, binary flag, format read back and expected magic; ifColor256
// is tried only in binary and ifColor16 only in plain.
INSTANTIATE_TEST_SUITE_P(Kinds, PpmRoundTrip,
                         ::testing::Values(TRoundTrip{ifBlackWhite, false, ifBlackWhite, "P1"},
                                           TRoundTrip{ifBlackWhite, true, ifBlackWhite, "P4"},
                                           TRoundTrip{ifGray16, false, ifGray256, "P2"},
                                           TRoundTrip{ifGray16, true, ifGray256, "P5"},
                                           TRoundTrip{ifGray256, false, ifGray256, "P2"},
                                           TRoundTrip{ifGray256, true, ifGray256, "P5"},
                                           TRoundTrip{ifColor16, false, ifTrueColor, "P3"},
                                           TRoundTrip{ifColor256, true, ifTrueColor, "P6"},
                                           TRoundTrip{ifTrueColor, false, ifTrueColor, "P3"},
                                           TRoundTrip{ifTrueColor, true, ifTrueColor, "P6"}));

TEST(PpmGraphic, WrittenBytes) {
    TPpmGraphic bw;
    // A 2 by 1 bitmap: pixel 0 keeps index 0, which the P1 text shows as black, and pixel 1 is set
    // to index 1, white.
    bw.NewImage(2, 1, ifBlackWhite, nullptr, 0, 0);
    bw.SetPixelIndex(1, 0, 1); // black, white
    // Plain bitmaps have no maximum line; 1 stands for black and 0 for white, with one blank
    // between digits.
    EXPECT_EQ(SaveToBytes(bw), Text("P1\n# Created By Lumivor Image Library\n2 1\n1 0\n"));
    bw.Binary = true;
    // P4 packs pixels from the high bit down with 1 for black: black then white gives bits 10,
    // padded with zeros to 0x80.
    EXPECT_EQ(SaveToBytes(bw), Text("P4\n# Created By Lumivor Image Library\n2 1\n\x80"s));

    TPpmGraphic rgb;
    rgb.NewImage(1, 2, ifTrueColor, nullptr, 0, 0);
    rgb.SetPixel(0, 0, 0x0A0B0C);
    rgb.SetPixel(0, 1, 0xFF0001);
    // A maximum of 255 comes first, then red, green and blue in decimal for each pixel: 0x0A0B0C
    // gives 10 11 12, and 0xFF0001 gives 255 0 1.
    EXPECT_EQ(SaveToBytes(rgb),
              Text("P3\n# Created By Lumivor Image Library\n1 2\n255\n10 11 12 255 0 1\n"));
    rgb.Binary = true;
    // Raw red, green and blue bytes follow with no trailing newline; the s suffix is needed for
    // the 0x00 byte to stay in the string.
    EXPECT_EQ(SaveToBytes(rgb), Text("P6\n# Created By Lumivor Image Library\n1 2\n255\n"
                                     "\x0A\x0B\x0C\xFF\x00\x01"s));
}

TEST(PpmGraphic, TextLinesWrapBefore70Characters) {
    TPpmGraphic bw;
    // A 100 by 3 bitmap gives 300 single-digit samples to wrap.
    Paint(bw, ifBlackWhite, 100, 3);
    std::vector<uint8_t> b = SaveToBytes(bw);
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string line;
    // Skips the magic, comment and size lines; a bitmap has no maximum line.
    for (int i = 0; i < 3; ++i)
        std::getline(in, line);
    int lines = 0, numbers = 0;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 69u);
        if (lines == 0) {
            EXPECT_EQ(line.size(), 69u); // 35 digits and 34 blanks
        }
        ++lines;
        // A line of n digits with single blanks is 2n - 1 characters long, so (size + 1) / 2 gives
        // n back: 39 characters give 20.
        numbers += int(line.size() + 1) / 2;
    }
    EXPECT_EQ(numbers, 300);
    // 300 samples at 35 per line fill 8 lines (280 samples) and a ninth of 20, so lines run on
    // across picture rows instead of breaking after each row of 100.
    EXPECT_EQ(lines, 9);

    TPpmGraphic grey;
    // Grey samples take up to three digits, so only the length bound is checked here.
    Paint(grey, ifGray256, 60, 2);
    b = SaveToBytes(grey);
    std::istringstream greyIn(std::string(b.begin(), b.end()));
    while (std::getline(greyIn, line))
        EXPECT_LE(line.size(), 69u);
}

// Every case must load as its format with its first row matching; the row length also fixes the
// expected width. In P1, 0 is white and 1 is black, and digits need no blanks between them ("011"
// is three pixels). A # comment runs to the line end, so "1#x 1" then "0" gives black, white. P2
// with maximum 15 scales 15 to 255 and 3 to 3 * 255 / 15 = 51, which is 0x33.
TEST(PpmGraphic, ReadsWhatOtherWritersMake) {
    const struct {
        const char* Name;
        std::string Data;
        TImageFormat Format;
        std::vector<TColor> Pixels; // first row
    } cases[] = {
        {"P1 with blanks", "P1\n2 1\n1 0\n", ifBlackWhite, {0x000000, 0xFFFFFF}},
        {"P1 without blanks", "P1 3 1 011", ifBlackWhite, {0xFFFFFF, 0, 0}},
        {"P1 comment in the raster", "P1\n2 1\n1#x 1\n0\n", ifBlackWhite, {0, 0xFFFFFF}},
        {"P2 maximum 15", "P2 2 1 15\n15 3\n", ifGray256, {0xFFFFFF, 0x333333}},
        {"P3 last number at the end", "P3 1 1 255 1 2 3", ifTrueColor, {0x010203}},
        {"P5 comment before the size",
         "P5\n# made elsewhere\n2 1\n255\n\x10\x20",
         ifGray256,
         {0x101010, 0x202020}},
        {"P6 comment before the size", "P6\n#c\n1 1 255\n\x01\x02\x03", ifTrueColor, {0x010203}},
        {"P6 two bytes a sample",
         std::string("P6 1 1 65535\n\xFF\xFF\x80\x00\x00\x00", 19),
         ifTrueColor,
         {0xFF8000}},
        {"P4 row padding",
         "P4 9 1\n\x80\x80",
         ifBlackWhite,
         {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0}},
    };
    // Two-byte samples are big-endian and scaled to 255: 0xFFFF gives 0xFF, and 0x8000 gives 32768
    // * 255 / 65535 = 127.5, rounded to 0x80. That case's string takes an explicit length of 19 so
    // its zero bytes count. A 9-pixel P4 row takes two bytes: 0x80 makes pixel 0 black and pixels
    // 1 to 7 white, and the second 0x80 makes pixel 8 black, with its seven padding bits ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto g = Load(Text(c.Data));
        ASSERT_EQ(g->ImageFormat(), c.Format);
        ASSERT_EQ(g->Width(), int(c.Pixels.size()));
        for (size_t x = 0; x < c.Pixels.size(); ++x)
            EXPECT_EQ(g->GetPixel(int(x), 0), c.Pixels[x]) << x;
    }
}

// The cases are empty input, a wrong letter, an unknown P7, binary rasters one byte short, and
// text rasters missing a sample ("P1 3 1 1 0" has two of three). They also cover zero width, a
// maximum of 0, and sizes far larger than the bytes that follow.
TEST(PpmGraphic, DamagedFilesAreNotValid) {
    const char* cases[] = {
        "",
        "Q6 1 1 255 abc",
        "P7 1 1 255 abc",
        "P6 1 1 255\n\x01\x02",     // one byte short
        "P5 2 2 255\n\x01\x02\x03", // one byte short
        "P2 2 1 255\n1",            // a sample missing
        "P1 3 1 1 0",
        "P6 0 1 255\n",
        "P5 1 1 0\n\x01",
        "P6 100000 100000 255\n\x01\x02\x03", // a claim the file cannot back
        "P4 2147483647 2147483647\n\x01",
    };
    // Every failure must give this one message; the input is printed with any mismatch.
    for (const char* c : cases)
        EXPECT_EQ(LoadError(Text(c)), "Not a valid PPM file") << c;
}

// Our six kinds are first checked against ImageMagick's decoding and netpbm's pamfile. Then a
// plasma picture from convert is turned by ImageMagick and netpbm tools into plain, raw, grey,
// bitmap and other-depth files, which we load.
TEST(PpmGraphic, PeersReadOursAndWeReadTheirs) {
    TTempFolder dir;
    const struct {
        TImageFormat Format;
        bool Binary;
        const char* Name;
    } ours[] = {{ifBlackWhite, false, "p1.pbm"}, {ifBlackWhite, true, "p4.pbm"},
                {ifGray16, false, "p2.pgm"},     {ifGray256, true, "p5.pgm"},
                {ifColor256, false, "p3.ppm"},   {ifTrueColor, true, "p6.ppm"}};
    for (const auto& c : ours) {
        SCOPED_TRACE(c.Name);
        TPpmGraphic g;
        Paint(g, c.Format, 41, 23);
        g.Binary = c.Binary;
        g.SaveToFile(dir.File(c.Name));
        // A difference of 0 means ImageMagick decodes exactly our pixels.
        EXPECT_EQ(MaxChannelDifference(g, DecodeWithImageMagick(dir.File(c.Name))), 0);
        std::string log;
        EXPECT_EQ(fmttest::Run("pamfile '" + dir.File(c.Name) + "'", &log), 0) << log;
    }
    std::string log;
    // A fixed seed keeps the source picture the same on every run.
    ASSERT_EQ(fmttest::Run("/usr/bin/convert -size 41x23 -seed 5 plasma:fractal -depth 8 '" +
                               dir.File("src.ppm") + "'",
                           &log),
              0)
        << log;
    // {in} and {out} are swapped for quoted paths of the source and the output file.
    const struct {
        const char* Name;
        const char* Command; // {in} and {out}
        TImageFormat Format;
    } theirs[] = {
        {"im_plain.ppm", "/usr/bin/convert {in} -compress none {out}", ifTrueColor},
        {"im_raw.pgm", "/usr/bin/convert {in} -colorspace Gray {out}", ifGray256},
        {"im_plain.pgm", "/usr/bin/convert {in} -colorspace Gray -compress none {out}", ifGray256},
        {"im_raw.pbm", "/usr/bin/convert {in} -threshold 50% {out}", ifBlackWhite},
        {"im_plain.pbm", "/usr/bin/convert {in} -threshold 50% -compress none {out}", ifBlackWhite},
        {"im16.ppm", "/usr/bin/convert {in} -depth 16 {out}", ifTrueColor},
        {"np_plain.pbm", "/usr/bin/convert {in} -threshold 50% pbm:- | pnmtoplainpnm > {out}",
         ifBlackWhite},
        {"np_plain.ppm", "pnmtoplainpnm {in} > {out}", ifTrueColor},
        {"np_grey15.pgm", "ppmtopgm {in} | pnmdepth 15 > {out}", ifGray256},
    };
    for (const auto& c : theirs) {
        SCOPED_TRACE(c.Name);
        std::string command = c.Command;
        const std::string out = dir.File(c.Name);
        // find and replace touch only the first placeholder, so each command may name {in} and
        // {out} once.
        command.replace(command.find("{in}"), 4, "'" + dir.File("src.ppm") + "'");
        command.replace(command.find("{out}"), 5, "'" + out + "'");
        // In a subshell, so that what the tool says on stderr stays out of the file.
        ASSERT_EQ(fmttest::Run("(" + command + ")", &log), 0) << log;
        TPpmGraphic g;
        g.LoadFromFile(out);
        EXPECT_EQ(g.ImageFormat(), c.Format);
        // Samples of other depths scale to 0..255 by rounding; the peer may round
        // differently by one.
        const bool scaled = std::string(c.Name).find("15") != std::string::npos ||
                            std::string(c.Name).find("16") != std::string::npos;
        EXPECT_LE(MaxChannelDifference(g, DecodeWithImageMagick(out)), scaled ? 1 : 0);
    }
}

} // namespace
