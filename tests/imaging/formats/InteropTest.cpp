// Files written by other tools, read by us and by ImageMagick; files written by us,
// read by ImageMagick and libtiff's tools. Every file is made at test time.
#include "FormatTestSupport.h"

#include "imaging/LvMisc.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace fmttest;

namespace {

const std::string kConvert = "/usr/bin/convert";

// One file made by a shell command and read back by both us and ImageMagick. Expected is the image
// format our reader must report, true colour unless given.
struct TPeerCase {
    const char* Name;             // file made in the folder
    const char* Command;          // {dir} is the folder; sources are src.ppm, src.tif, bw.tif, ...
    int Page;                     // 1-based
    int Tolerance;                // per channel, against ImageMagick's decoding
    const char* PeerOptions = ""; // how ImageMagick should see the file (flattening)
    TImageFormat Expected = ifTrueColor;
};

// Lets gtest print the case by its name in failure messages; gtest finds it by argument-dependent
// lookup because it sits in the case type's namespace.
void PrintTo(const TPeerCase& Case, std::ostream* Out) { *Out << Case.Name; }

// One temporary folder serves the whole suite. The source files are made once in SetUpTestSuite,
// and each case's command reads them and adds its own file, so every case depends on that setup
// having run.
class PeerFiles : public ::testing::TestWithParam<TPeerCase> {
protected:
    // The folder is created before anything writes into it, and the formats are registered once
    // for every case's load.
    static void SetUpTestSuite() {
        s_Dir = new TTempFolder;
        RegisterProgramFormats();
        // A picture whose every pixel has one channel at 255, so that CMYK made from
        // it has no black and every reader's CMYK formula agrees.
        std::vector<uint8_t> saturated = {'P', '6',  '\n', '4', '8', ' ', '3',
                                          '2', '\n', '2',  '5', '5', '\n'};
        // Writes 48 x 32 pixels after the binary PPM header. Each pixel holds x*5 (at most 235),
        // y*8 (at most 248) and 255, rotated by k so that each 16-column band puts 255 in a
        // different channel. For x = 20, k = 1 and the pixel is (y*8, 255, 100).
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                uint8_t c[3] = {uint8_t(x * 5), uint8_t(y * 8), 255};
                const int k = (x / 16) % 3;
                saturated.insert(saturated.end(), {c[k], c[(k + 1) % 3], c[(k + 2) % 3]});
            }
        WriteFile(s_Dir->File("saturated.ppm"), saturated);
        const std::string d = s_Dir->Path();
        // The commands run in order. src.ppm must exist before the conversions, and miniswhite.tif
        // is copied from imG4.tif, so it must stay after it. bw.tif goes through netpbm's
        // pnmtotiff to get a MinIsBlack file, and the uncompressed TIFF sources leave each tiffcp
        // case applying only its own compression.
        const char* setup[] = {
            "/usr/bin/convert -size 61x37 -seed 3 plasma:fractal -depth 8 {dir}/src.ppm",
            "/usr/bin/convert {dir}/src.ppm -depth 8 -compress none {dir}/src.tif",
            "/usr/bin/convert {dir}/src.ppm -colorspace Gray -depth 8 -compress none "
            "{dir}/grey.tif",
            "/usr/bin/convert {dir}/src.ppm -threshold 50% pbm:- | pnmtotiff -minisblack > "
            "{dir}/bw.tif",
            "/usr/bin/convert {dir}/src.ppm -threshold 50% -type bilevel -compress Group4 "
            "{dir}/imG4.tif",
            "tiffcp -c none {dir}/imG4.tif {dir}/miniswhite.tif",
        };
        for (std::string command : setup) {
            // Replaces every "{dir}" (5 characters) with the folder path.
            for (size_t p; (p = command.find("{dir}")) != std::string::npos;)
                command.replace(p, 5, d);
            std::string log;
            // A failing ASSERT returns from SetUpTestSuite, so none of the remaining commands run.
            ASSERT_EQ(fmttest::Run(command, &log), 0) << command << "\n" << log;
        }
    }
    // Frees the suite's folder after the last case; the pointer is reset to null so a later
    // SetUpTestSuite starts from none.
    static void TearDownTestSuite() {
        delete s_Dir;
        s_Dir = nullptr;
    }
    static TTempFolder* s_Dir;
};
TTempFolder* PeerFiles::s_Dir = nullptr;

// The same substitution as in setup, applied to one case's own command.
std::string Expand(std::string Command, const std::string& Dir) {
    for (size_t p; (p = Command.find("{dir}")) != std::string::npos;)
        Command.replace(p, 5, Dir);
    return Command;
}

TEST_P(PeerFiles, ReadLikeTheIndependentDecoder) {
    const TPeerCase c = GetParam();
    std::string log;
    // Cases whose file is already made in setup use the shell's no-op "true" here.
    ASSERT_EQ(fmttest::Run(Expand(c.Command, s_Dir->Path()), &log), 0) << c.Command << "\n" << log;
    const std::string path = s_Dir->File(c.Name);
    // Page is 1-based for our loader, while ImageMagick's frame index below is 0-based, hence
    // c.Page - 1.
    std::unique_ptr<TDibGraphic> ours = LoadGraphicFromFile(path, c.Page);
    EXPECT_EQ(ours->ImageFormat(), c.Expected) << c.Name;
    const TRgbPicture theirs = DecodeWithImageMagick(path, c.Page - 1, c.PeerOptions);
    // A negative difference means the sizes differ, which the next check reports apart from a
    // colour mismatch.
    const int difference = MaxChannelDifference(*ours, theirs);
    EXPECT_GE(difference, 0) << c.Name << ": size differs";
    EXPECT_LE(difference, c.Tolerance) << c.Name;
}

// Tolerances are per channel: 0 for most lossless files, 1 for 16-bit, CMYK and flattened-alpha
// files, and up to 8 for some JPEG cases and the 5-bit BMP. Alpha cases are compared against
// ImageMagick flattened on black, or on the bKGD colour for bkgd.png, so our reader must composite
// the same way. im_multi.tif holds three frames, and page 2 is the negated one.
const TPeerCase kPeerCases[] = {
    // TIFF from libtiff's tiffcp and from ImageMagick
    {"t_none.tif", "tiffcp -c none {dir}/src.tif {dir}/t_none.tif", 1, 0},
    {"t_packbits.tif", "tiffcp -c packbits {dir}/src.tif {dir}/t_packbits.tif", 1, 0},
    {"t_lzw.tif", "tiffcp -c lzw {dir}/src.tif {dir}/t_lzw.tif", 1, 0},
    {"t_zip.tif", "tiffcp -c zip {dir}/src.tif {dir}/t_zip.tif", 1, 0},
    {"t_jpeg.tif", "tiffcp -c jpeg:90 {dir}/src.tif {dir}/t_jpeg.tif", 1, 8},
    {"t_jpeg_rgb.tif", "tiffcp -c jpeg:r:90 {dir}/src.tif {dir}/t_jpeg_rgb.tif", 1, 3},
    {"t_tiled.tif", "tiffcp -t -w 16 -l 16 -c lzw {dir}/src.tif {dir}/t_tiled.tif", 1, 0},
    {"t_planar.tif", "tiffcp -p separate {dir}/src.tif {dir}/t_planar.tif", 1, 0},
    {"t_g3.tif", "tiffcp -c g3 {dir}/miniswhite.tif {dir}/t_g3.tif", 1, 0, "", ifBlackWhite},
    {"t_g32d.tif", "tiffcp -c g3:2d {dir}/miniswhite.tif {dir}/t_g32d.tif", 1, 0, "", ifBlackWhite},
    {"t_g4.tif", "tiffcp -c g4 {dir}/miniswhite.tif {dir}/t_g4.tif", 1, 0, "", ifBlackWhite},
    {"imG4.tif", "true", 1, 0, "", ifBlackWhite},
    {"bw.tif", "true", 1, 0, "", ifBlackWhite}, // netpbm, MinIsBlack
    {"t_miniswhite.tif", "tiffcp -c none {dir}/imG4.tif {dir}/t_miniswhite.tif", 1, 0, "",
     ifBlackWhite},
    {"t_grey_jpeg.tif", "tiffcp -c jpeg {dir}/grey.tif {dir}/t_grey_jpeg.tif", 1, 2, "", ifGray256},
    {"t_grey_tiled.tif", "tiffcp -t -w 16 -l 16 {dir}/grey.tif {dir}/t_grey_tiled.tif", 1, 0, "",
     ifGray256},
    {"im_cmyk.tif",
     "/usr/bin/convert {dir}/saturated.ppm -colorspace CMYK -depth 8 {dir}/im_cmyk.tif", 1, 1},
    {"im_rgb16.tif", "/usr/bin/convert {dir}/src.ppm -depth 16 {dir}/im_rgb16.tif", 1, 1},
    {"im_grey16.tif",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -depth 16 {dir}/im_grey16.tif", 1, 1, "",
     ifGray256},
    {"im_pal4.tif",
     "/usr/bin/convert {dir}/src.ppm -colors 16 -type Palette -depth 4 {dir}/im_pal4.tif", 1, 0, "",
     ifColor16},
    {"im_pal8.tif",
     "/usr/bin/convert {dir}/src.ppm -colors 200 -type Palette -depth 8 {dir}/im_pal8.tif", 1, 0,
     "", ifColor256},
    {"im_multi.tif",
     "/usr/bin/convert {dir}/src.ppm \\( {dir}/src.ppm -negate \\) {dir}/src.ppm -depth 8 "
     "{dir}/im_multi.tif",
     2, 0},
    // PNG of every colour type and depth from ImageMagick
    {"g1.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -strip -define png:color-type=0 "
     "-define png:bit-depth=1 {dir}/g1.png",
     1, 0, "", ifBlackWhite},
    {"g2.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -strip -define png:color-type=0 "
     "-define png:bit-depth=2 {dir}/g2.png",
     1, 0, "", ifGray16},
    {"g4.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -strip -define png:color-type=0 "
     "-define png:bit-depth=4 {dir}/g4.png",
     1, 0, "", ifGray16},
    {"g8.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -strip -define png:color-type=0 "
     "-define png:bit-depth=8 {dir}/g8.png",
     1, 0, "", ifGray256},
    {"g16.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -depth 16 -strip "
     "-define png:color-type=0 -define png:bit-depth=16 {dir}/g16.png",
     1, 1, "", ifGray256},
    {"rgb8.png", "/usr/bin/convert {dir}/src.ppm -strip -define png:color-type=2 {dir}/rgb8.png", 1,
     0},
    {"rgb16.png",
     "/usr/bin/convert {dir}/src.ppm -depth 16 -strip -define png:color-type=2 "
     "-define png:bit-depth=16 {dir}/rgb16.png",
     1, 1},
    {"rgb8i.png",
     "/usr/bin/convert {dir}/src.ppm -strip -interlace PNG -define png:color-type=2 "
     "{dir}/rgb8i.png",
     1, 0},
    {"p1.png",
     "/usr/bin/convert {dir}/src.ppm -colors 2 -strip -define png:color-type=3 "
     "-define png:bit-depth=1 {dir}/p1.png",
     1, 0, "", ifBlackWhite},
    {"p2.png",
     "/usr/bin/convert {dir}/src.ppm -colors 4 -strip -define png:color-type=3 "
     "-define png:bit-depth=2 {dir}/p2.png",
     1, 0, "", ifColor16},
    {"p4i.png",
     "/usr/bin/convert {dir}/src.ppm -colors 16 -strip -interlace PNG "
     "-define png:color-type=3 -define png:bit-depth=4 {dir}/p4i.png",
     1, 0, "", ifColor16},
    {"p8.png",
     "/usr/bin/convert {dir}/src.ppm -colors 200 -strip -define png:color-type=3 "
     "-define png:bit-depth=8 {dir}/p8.png",
     1, 0, "", ifColor256},
    {"ga8.png",
     "/usr/bin/convert {dir}/src.ppm -colorspace Gray -alpha set -channel A -fx 'i<w/2' "
     "+channel -strip -define png:color-type=4 {dir}/ga8.png",
     1, 1, "-background black -flatten", ifGray256},
    {"rgba8.png",
     "/usr/bin/convert {dir}/src.ppm -alpha set -channel A -fx 'j<h/2' +channel -strip "
     "-define png:color-type=6 {dir}/rgba8.png",
     1, 1, "-background black -flatten"},
    {"rgba16.png",
     "/usr/bin/convert {dir}/src.ppm -depth 16 -alpha set -channel A -fx 'j<h/2' "
     "+channel -strip -define png:color-type=6 -define png:bit-depth=16 "
     "{dir}/rgba16.png",
     1, 1, "-background black -flatten"},
    {"bkgd.png",
     "/usr/bin/convert {dir}/src.ppm -alpha set -channel A -fx 'j<h/2' +channel -strip "
     "-background '#336699' -define png:include-chunk=bKGD "
     "-define png:color-type=6 {dir}/bkgd.png",
     1, 1, "-background '#336699' -flatten"},
    {"trns.png",
     "/usr/bin/convert {dir}/src.ppm -colors 15 -fill white -draw 'rectangle 0,0 9,9' "
     "-transparent white -strip PNG8:{dir}/trns.png",
     1, 0, "-background black -flatten", ifColor256},
    // BMP from ImageMagick
    {"b24.bmp", "/usr/bin/convert {dir}/src.ppm BMP3:{dir}/b24.bmp", 1, 0},
    {"b8.bmp", "/usr/bin/convert {dir}/src.ppm -colors 200 -type Palette BMP3:{dir}/b8.bmp", 1, 0,
     "", ifColor256},
    {"b1.bmp", "/usr/bin/convert {dir}/src.ppm -threshold 50% -type bilevel BMP3:{dir}/b1.bmp", 1,
     0, "", ifBlackWhite},
    {"rle8.bmp",
     "/usr/bin/convert {dir}/src.ppm -colors 200 -type Palette -compress RLE BMP3:{dir}/rle8.bmp",
     1, 0, "", ifColor256},
    {"os2.bmp", "/usr/bin/convert {dir}/src.ppm BMP2:{dir}/os2.bmp", 1, 0},
    // Five bits per channel: the two decoders widen them to eight bits differently.
    {"b565.bmp", "/usr/bin/convert {dir}/src.ppm -define bmp:subtype=RGB565 BMP:{dir}/b565.bmp", 1,
     8},
    {"b32.bmp", "/usr/bin/convert {dir}/src.ppm -alpha set BMP:{dir}/b32.bmp", 1, 0},
    // JPEG from ImageMagick
    {"grey.jpg", "/usr/bin/convert {dir}/src.ppm -colorspace Gray -quality 92 {dir}/grey.jpg", 1, 0,
     "", ifGray256},
    {"ycc.jpg", "/usr/bin/convert {dir}/src.ppm -quality 92 {dir}/ycc.jpg", 1, 1},
    {"prog.jpg", "/usr/bin/convert {dir}/src.ppm -quality 85 -interlace JPEG {dir}/prog.jpg", 1, 1},
    {"cmyk.jpg",
     "/usr/bin/convert {dir}/saturated.ppm -colorspace CMYK -quality 100 {dir}/cmyk.jpg", 1, 6},
};

// gtest names may hold only letters, digits and underscores, so every other character becomes '_':
// "t_none.tif" is named t_none_tif.
INSTANTIATE_TEST_SUITE_P(Tools, PeerFiles, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<TPeerCase>& I) {
                             std::string n = I.param.Name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// ---- what we write, read by the peers

struct TOurCase {
    const char* Name;
    // The image format the picture is painted in before saving.
    TImageFormat Format;
    int Compression; // TIFF compression, -1 for other formats
    // The largest per-channel difference allowed against ImageMagick's decoding.
    int Tolerance;
};

// Names the case in test output (the default prints the object's bytes, pointers included).
void PrintTo(const TOurCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Holds no shared files: each test makes a folder of its own.
class OurFiles : public ::testing::TestWithParam<TOurCase> {
protected:
    // BMP is one of the program's own registrations; each test may run in a process
    // of its own.
    static void SetUpTestSuite() { RegisterProgramFormats(); }
};

// Paints a picture and saves it to the case's file. It then requires identify to accept the file,
// tiffinfo to accept it for TIFF cases, and ImageMagick's decoding to match within the tolerance.
TEST_P(OurFiles, OpenCleanlyInThePeerTools) {
    const TOurCase c = GetParam();
    TTempFolder dir;
    TDibGraphic picture;
    // JPEG output gets a smooth 40x30 gradient set pixel by pixel instead of Paint's picture;
    // every other case uses Paint at 41x23.
    if (c.Compression == tcJpeg || std::string(c.Name).find(".jpg") != std::string::npos) {
        picture.NewImage(40, 30, c.Format, nullptr, 150, 150);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                picture.SetPixel(x, y, RGBToColor(uint8_t(x * 6), uint8_t(y * 8), 100));
    } else {
        Paint(picture, c.Format, 41, 23, 150);
    }
    const std::string path = dir.File(c.Name);
    // The callback gets the writer's graphic: a TIFF one takes the case's compression and a JPEG
    // quality of 95, a JPEG one takes quality 95, and any other writer is left as it is.
    SaveGraphicToFile(picture, path, "", [&](TDibGraphic& G) {
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(&G)) {
            tiff->SetCompression(TTiffCompression(c.Compression));
            tiff->JpegQuality = 95;
        }
        if (auto* jpeg = dynamic_cast<TJpegGraphic*>(&G))
            jpeg->Quality = 95;
    });
    std::string log;
    EXPECT_EQ(fmttest::Run("/usr/bin/identify '" + path + "'", &log), 0) << log;
    // Our private tags are unknown to the peers; nothing else may be reported.
    for (size_t p = 0; (p = log.find("arning", p)) != std::string::npos; ++p) {
        const size_t line = log.rfind('\n', p) + 1;
        EXPECT_NE(log.substr(line, log.find('\n', p) - line).find("tag 400"), std::string::npos)
            << log;
    }
    // Cases with a TIFF compression also go through tiffinfo -D, which decodes the image data, and
    // any "Error" in its output fails the case.
    if (c.Compression >= 0) {
        EXPECT_EQ(fmttest::Run("tiffinfo -D '" + path + "'", &log), 0) << log;
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
    const TRgbPicture theirs = DecodeWithImageMagick(path);
    EXPECT_LE(MaxChannelDifference(picture, theirs), c.Tolerance);
}

// Only JPEG-compressed outputs get a tolerance, 4 or 6 per channel; every other writer must match
// ImageMagick exactly.
const TOurCase kOurCases[] = {
    {"bw_g4.tif", ifBlackWhite, tcGroup4, 0},
    {"bw_g3.tif", ifBlackWhite, tcGroup3_1D, 0},
    {"bw_g32d.tif", ifBlackWhite, tcGroup3_2D, 0},
    {"bw_none.tif", ifBlackWhite, tcNone, 0},
    {"g16_lzw.tif", ifGray16, tcLZW, 0},
    {"g256_jpeg.tif", ifGray256, tcJpeg, 4},
    {"c16_pack.tif", ifColor16, tcPackbits, 0},
    {"c256_zlib.tif", ifColor256, tcZLib, 0},
    {"rgb_lzw.tif", ifTrueColor, tcLZW, 0},
    {"rgb_jpeg.tif", ifTrueColor, tcJpeg, 4},
    {"bw.png", ifBlackWhite, -1, 0},
    {"g16.png", ifGray16, -1, 0},
    {"c16.png", ifColor16, -1, 0},
    {"c256.png", ifColor256, -1, 0},
    {"rgb.png", ifTrueColor, -1, 0},
    {"bw.bmp", ifBlackWhite, -1, 0},
    {"c16.bmp", ifColor16, -1, 0},
    {"c256.bmp", ifColor256, -1, 0},
    {"rgb.bmp", ifTrueColor, -1, 0},
    {"grey.jpg", ifGray256, -1, 4},
    {"rgb.jpg", ifTrueColor, -1, 6},
};

// The same naming as for the peer cases: "bw_g4.tif" becomes bw_g4_tif.
INSTANTIATE_TEST_SUITE_P(Writers, OurFiles, ::testing::ValuesIn(kOurCases),
                         [](const ::testing::TestParamInfo<TOurCase>& I) {
                             std::string n = I.param.Name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace

namespace {

// Bitwise CRC-32 as PNG chunks use it: start from all ones, fold in each byte low bit first, and
// invert at the end. 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied only on a set bit.
uint32_t Crc32(const uint8_t* Data, size_t Size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < Size; ++i) {
        crc ^= Data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Gamma: without an sRGB chunk the file's gAMA is corrected for a screen gamma of
// 2.0; with one the samples are taken as they are.
TEST(PeerPng, GammaAndSrgbChunks) {
    TTempFolder dir;
    const std::string path = dir.File("gamma.png");
    std::string log;
    // A stripped 40x20 grey gradient, whose ImageMagick decoding serves as the uncorrected
    // reference for every variant below.
    ASSERT_EQ(fmttest::Run("/usr/bin/convert -size 40x20 gradient:black-white -colorspace Gray "
                           "-depth 8 -strip -define png:color-type=0 '" +
                               path + "'",
                           &log),
              0)
        << log;
    const TRgbPicture theirs = DecodeWithImageMagick(path);
    const std::vector<uint8_t> stripped = ReadFile(path);
    // Inserts the given chunks, each supplied as length, type and data, right after IHDR, then
    // rewrites the file and loads it with our reader. Chunks is taken by value, so appending each
    // CRC changes only the copies.
    auto withChunks = [&](std::vector<std::vector<uint8_t>> Chunks) {
        std::vector<uint8_t> bytes = stripped;
        // 33 = the 8-byte signature plus IHDR's 4-byte length, 4-byte type, 13 data bytes and
        // 4-byte CRC.
        size_t at = 33; // after IHDR
        for (std::vector<uint8_t>& c : Chunks) {
            // The CRC covers the type and data, so the 4 length bytes are skipped; it is then
            // appended big-endian.
            const uint32_t crc = Crc32(c.data() + 4, c.size() - 4);
            c.insert(c.end(),
                     {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
            // at advances past each inserted chunk, so the chunks follow one another in the given
            // order.
            bytes.insert(bytes.begin() + long(at), c.begin(), c.end());
            at += c.size();
        }
        WriteFile(path, bytes);
        return LoadGraphicFromFile(path);
    };
    const std::vector<uint8_t> gama = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F};
    // sRGB carries a single data byte, here 0.
    const std::vector<uint8_t> srgb = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0};

    std::unique_ptr<TDibGraphic> corrected = withChunks({gama});
    auto* png = dynamic_cast<TPngGraphic*>(corrected.get());
    ASSERT_NE(png, nullptr);
    EXPECT_NEAR(png->FileGamma, 0.45455, 1e-5);
    int worst = 0;
    for (int y = 0; y < theirs.Height; ++y)
        for (int x = 0; x < theirs.Width; ++x) {
            const double v = RedOf(theirs.At(x, y)) / 255.0;
            // The expected value is v raised to 1 / (file gamma x 2.0). For v = 0.5 the exponent
            // is about 1.1, giving 255 x 0.466, about 119.
            const int expected = int(std::lround(255.0 * std::pow(v, 1.0 / (0.45455 * 2.0))));
            worst = Max(worst, std::abs(int(RedOf(corrected->GetPixel(x, y))) - expected));
        }
    EXPECT_LE(worst, 1);

    // With sRGB placed ahead of gAMA the samples pass through unchanged, just as they do with no
    // chunks at all.
    EXPECT_EQ(MaxChannelDifference(*withChunks({srgb, gama}), theirs), 0);
    EXPECT_EQ(MaxChannelDifference(*withChunks({}), theirs), 0);
}

} // namespace
