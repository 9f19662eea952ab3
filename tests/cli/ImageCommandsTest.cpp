// snapvane-cli info, convert and append, run as a user runs them.
#include "FormatTestSupport.h"

#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

// The exit code and captured output of one command-line run.
struct TResult {
    int Code;
    std::string Output;
};

// The arguments go onto a shell command line unquoted, so they are split on spaces and may carry
// redirections, which the error cases with "<" rely on.
TResult Cli(const std::string& Arguments) {
    TResult r;
    r.Code = Run(std::string(SNAPVANE_CLI) + " " + Arguments, &r.Output);
    return r;
}

class ImageCommands : public ::testing::Test {
protected:
    // Builds two.tif. Page 1 is 33 × 12 black and white at 200 dpi with a custom tag text, saved
    // with the default compression that info reports. Page 2 is 20 × 10 true colour at 72 dpi,
    // LZW-compressed and appended to the same stream.
    void SetUp() override {
        // Registers the program's formats in this test process, which LoadGraphicFromFile and
        // GetFileImageCount below use.
        RegisterProgramFormats();
        TTiffGraphic page;
        Paint(page, ifBlackWhite, 33, 12, 200);
        page.CustomTags[0].Value = "note text";
        TMemoryStream s;
        page.SaveToStream(s);
        TDibGraphic colour;
        Paint(colour, ifTrueColor, 20, 10, 72);
        TTiffGraphic second;
        second.Assign(&colour);
        second.SetCompression(tcLZW);
        second.AppendToStream(s);
        s.SaveToFile(m_Dir.File("two.tif"));
    }
    // Holds every file the tests write; File gives a path inside it.
    TTempFolder m_Dir;
};

TEST_F(ImageCommands, InfoPrintsOneKeyPerLine) {
    // info describes page 1 only, with the page count for the whole file.
    const TResult r = Cli("info " + m_Dir.File("two.tif"));
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Output, "class: TTiffGraphic\n"
                        "width: 33\n"
                        "height: 12\n"
                        "format: Black and white\n"
                        "xdpi: 200\n"
                        "ydpi: 200\n"
                        "pages: 2\n"
                        "palette entries: 2\n"
                        "compression: CCITT Group 4\n"
                        "annotations: note text\n");
}

TEST_F(ImageCommands, ConvertPagesCompressionAndQuality) {
    const std::string two = m_Dir.File("two.tif");
    const std::string out = m_Dir.File("copy.tif");
    // --all copies every page.
    ASSERT_EQ(Cli("convert " + two + " " + out + " --all").Code, 0);
    EXPECT_EQ(GetFileImageCount(out), 2);
    std::unique_ptr<TDibGraphic> second = LoadGraphicFromFile(out, 2);
    // Page 2 was written with LZW but comes back as Packbits, so convert picks its own compression
    // unless --compression is given; page 1 keeps its annotation.
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*second).Compression(), tcPackbits);
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*LoadGraphicFromFile(out, 1)).CustomTags[0].Value,
              "note text");

    const std::string png = m_Dir.File("page2.png");
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    // --page is 1-based, as the failing --page 3 on this two-page file confirms; an empty
    // Difference means the pixels match.
    EXPECT_EQ(Difference(*LoadGraphicFromFile(two, 2), *LoadGraphicFromFile(png)), "");

    const std::string zlib = m_Dir.File("zlib.tif");
    ASSERT_EQ(Cli("convert " + png + " " + zlib + " --compression zlib").Code, 0);
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*LoadGraphicFromFile(zlib)).Compression(), tcZLib);

    ASSERT_EQ(Cli("convert " + png + " " + m_Dir.File("fine.jpg") + " --quality 95").Code, 0);
    ASSERT_EQ(Cli("convert " + png + " " + m_Dir.File("coarse.jpg") + " --quality 5").Code, 0);
    // A lower --quality must give the smaller JPEG.
    EXPECT_LT(ReadFile(m_Dir.File("coarse.jpg")).size(), ReadFile(m_Dir.File("fine.jpg")).size());
}

// A grey ramp written by pnmtopng with gAMA 0.45455, converted three times; each result
// read back by pngtopnm (which leaves samples as stored).
TEST_F(ImageCommands, ConvertKeepsThePixelsOfAPngWithGamma) {
    const std::string pgm = m_Dir.File("ramp.pgm"), png = m_Dir.File("ramp.png");
    // A binary PGM header for 16 × 16 with maxval 255, followed by the bytes 0 to 255, so sample i
    // has grey value i.
    std::vector<uint8_t> ramp = {'P', '5', ' ', '1', '6', ' ', '1', '6', ' ', '2', '5', '5', '\n'};
    for (int i = 0; i < 256; ++i)
        ramp.push_back(uint8_t(i));
    WriteFile(pgm, ramp);
    // The test is skipped, not failed, when the external tool is missing.
    if (fmttest::Run("pnmtopng -force -gamma 0.45455 " + pgm + " > " + png) != 0)
        GTEST_SKIP() << "pnmtopng is not installed";
    auto samples = [&](const std::string& Path) {
        std::string pnm;
        EXPECT_EQ(fmttest::Run("pngtopnm " + Path, &pnm), 0);
        // pngtopnm ends its output with the 256 sample bytes, so the tail is the picture whatever
        // the header length.
        return pnm.size() >= 256 ? pnm.substr(pnm.size() - 256) : pnm;
    };
    const std::string stored = samples(png);
    // Sample 129 reads back as 129, so pnmtopng only tagged the gamma and did not apply it.
    ASSERT_EQ(uint8_t(stored[129]), 129);
    const struct {
        const char* Option;
        int Grey129; // after the first conversion
    } cases[] = {{"", 129}, {" --display-gamma", 121}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Option);
        std::string from = png, first;
        for (int round = 1; round <= 3; ++round) {
            const std::string to = m_Dir.File("round" + std::to_string(round) + ".png");
            ASSERT_EQ(Cli("convert " + from + " " + to + c.Option).Code, 0);
            const std::string now = samples(to);
            if (round == 1) {
                first = now;
                EXPECT_EQ(uint8_t(now[129]), c.Grey129);
            }
            EXPECT_EQ(now, first) << "round " << round;
            from = to;
        }
    }
    // apply keeps them too.
    const std::string flipped = m_Dir.File("flipped.png");
    ASSERT_EQ(Cli("apply " + png + " " + flipped + " flip-vertical").Code, 0);
    // After a vertical flip of 16 rows, row 7 holds old row 8, whose column 1 was sample 8 × 16 +
    // 1 = 129.
    EXPECT_EQ(uint8_t(samples(flipped)[7 * 16 + 1]), 129); // row 8 is row 7 once flipped
}

TEST_F(ImageCommands, AppendAddsAPage) {
    const std::string two = m_Dir.File("two.tif");
    const std::string png = m_Dir.File("p.png");
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    // Appending p.png adds it to two.tif as a third page.
    ASSERT_EQ(Cli("append " + two + " " + png).Code, 0);
    EXPECT_EQ(GetFileImageCount(two), 3);
}

TEST_F(ImageCommands, ErrorsPrintTheSystemsMessageAndExitOne) {
    const std::string two = m_Dir.File("two.tif");
    const std::string png = m_Dir.File("p.png");
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    const struct {
        std::string Arguments;
        std::string Output;
    } cases[] = {
        {"convert " + png + " " + m_Dir.File("x.xyz"),
         "Graphic files of .xyz format are not supported or not registered\n"},
        {"convert " + png + " " + m_Dir.File("x.tif") + " --compression g4",
         "CCITT Group 4 compression not supported with True color images\n"},
        {"convert " + two + " " + m_Dir.File("x.tif") + " --page 3",
         "ETiffError TIFFSetDirectory\n"},
        {"append " + png + " " + two, "The TPngGraphic format does not support multiple images\n"},
        {"info " + m_Dir.File("missing.png"),
         "Cannot open file \"" + m_Dir.File("missing.png") + "\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const TResult r = Cli(c.Arguments);
        // Every failure must exit with 1 and print only the message.
        EXPECT_EQ(r.Code, 1) << c.Arguments;
        EXPECT_EQ(r.Output, c.Output) << c.Arguments;
    }
    // A convert with no OUT is only checked for a non-zero exit.
    EXPECT_NE(Cli("convert " + png).Code, 0);
}

// "-" is standard input or output with --format naming its format; a FIFO is read like
// a file. The shell feeds and takes the bytes, as a user's pipeline would.
TEST_F(ImageCommands, StandardStreamsAndFifos) {
    const std::string two = m_Dir.File("two.tif"), png = m_Dir.File("p.png");
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    const std::string expected = Cli("info " + png).Output;

    // In from a pipe, out to a file; in from a file, out to a pipe; both at once.
    EXPECT_EQ(fmttest::Run("cat " + png + " | " + SNAPVANE_CLI + " convert - --format png " +
                           m_Dir.File("in.tif")),
              0);
    EXPECT_EQ(Difference(*LoadGraphicFromFile(png), *LoadGraphicFromFile(m_Dir.File("in.tif"))),
              "");
    // --format also accepts the extension with a leading dot.
    EXPECT_EQ(fmttest::Run(std::string(SNAPVANE_CLI) + " convert " + png +
                           " - --format .png | cat > " + m_Dir.File("out.png")),
              0);
    EXPECT_EQ(Cli("info " + m_Dir.File("out.png")).Output, expected);
    // Standard input and output at once with --all must still carry both pages.
    EXPECT_EQ(fmttest::Run("cat " + two + " | " + SNAPVANE_CLI +
                           " convert - - --all --format tif | cat > " + m_Dir.File("both.tif")),
              0);
    EXPECT_EQ(GetFileImageCount(m_Dir.File("both.tif")), 2) << "every page through the pipes";
    std::string info;
    EXPECT_EQ(fmttest::Run("cat " + two + " | " + SNAPVANE_CLI + " info - --format tif", &info), 0);
    EXPECT_EQ(info, Cli("info " + two).Output);

    // A FIFO by name: read to its end, not waited on for ever.
    const std::string fifo = m_Dir.File("fifo.png");
    ASSERT_EQ(fmttest::Run("mkfifo " + fifo), 0);
    // The writer runs in a background subshell because opening a FIFO blocks until both ends are
    // open. timeout bounds the wait, so a hang ends with a non-zero exit instead of stalling the
    // suite.
    EXPECT_EQ(fmttest::Run("(cat " + png + " > " + fifo + " &) ; timeout 20 " + SNAPVANE_CLI +
                               " info " + fifo,
                           &info),
              0);
    EXPECT_EQ(info, expected);

    // The misuses of "-" and --format, plus an unknown extension given through --format, each exit
    // with 1.
    const struct {
        std::string Arguments, Output;
    } errors[] = {
        {"convert - " + m_Dir.File("x.tif") + " < " + png,
         "\"-\" needs --format EXT to name its format\n"},
        {"convert " + png + " " + m_Dir.File("x.tif") + " --format png",
         "--format names the format of \"-\"; IN and OUT are files\n"},
        {"convert - " + m_Dir.File("x.tif") + " --format xyz < " + png,
         "Graphic files of .xyz format are not supported or not registered\n"},
    };
    for (const auto& e : errors) {
        const TResult r = Cli(e.Arguments);
        EXPECT_EQ(r.Code, 1) << e.Arguments;
        EXPECT_EQ(r.Output, e.Output) << e.Arguments;
    }
}

TEST_F(ImageCommands, PdfDocumentsConvertAndAppend) {
    const std::string two = m_Dir.File("two.tif");
    const std::string pdf = m_Dir.File("doc.pdf");
    const std::string png = m_Dir.File("p.png");
    // The PDF gets both TIFF pages, and the append below makes three.
    ASSERT_EQ(Cli("convert " + two + " " + pdf + " --all").Code, 0);
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    ASSERT_EQ(Cli("append " + pdf + " " + png).Code, 0);
    const TResult info = Cli("info " + pdf);
    EXPECT_EQ(info.Code, 0);
    // The page is 12 x 4 whole points, so 200 dpi comes back as 33 / (12 / 72) and
    // 12 / (4 / 72).
    EXPECT_EQ(info.Output, "class: TPdfGraphic\n"
                           "width: 33\n"
                           "height: 12\n"
                           "format: Black and white\n"
                           "xdpi: 198\n"
                           "ydpi: 216\n"
                           "pages: 3\n"
                           "palette entries: 2\n");
    // The black-and-white page comes back unchanged through a TIFF.
    const std::string back = m_Dir.File("back.tif");
    ASSERT_EQ(Cli("convert " + pdf + " " + back + " --page 1").Code, 0);
    TTiffGraphic original, copy;
    original.LoadFromFile(two);
    copy.LoadFromFile(back);
    // Page 1 comes out of the PDF with pixels identical to the TIFF it came from.
    EXPECT_EQ(Difference(original, copy), "");

    const std::string notPdf = m_Dir.File("not.pdf");
    WriteFile(notPdf, {'h', 'e', 'l', 'l', 'o'});
    const TResult r = Cli("append " + notPdf + " " + png);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Output, "Invalid PDF stream: header not found !\n");
    // A failed append leaves the file's bytes untouched.
    EXPECT_EQ(ReadFile(notPdf), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(ImageCommands, DcxAndTheSmallerFormats) {
    const std::string two = m_Dir.File("two.tif");
    const std::string dcx = m_Dir.File("pages.dcx");
    const std::string png = m_Dir.File("p.png");
    ASSERT_EQ(Cli("convert " + two + " " + dcx + " --all").Code, 0);
    ASSERT_EQ(Cli("convert " + two + " " + png + " --page 2").Code, 0);
    // DCX takes the appended page and, unlike PDF, reports the original 200 dpi.
    ASSERT_EQ(Cli("append " + dcx + " " + png).Code, 0);
    const TResult info = Cli("info " + dcx);
    EXPECT_EQ(info.Output, "class: TDcxGraphic\n"
                           "width: 33\n"
                           "height: 12\n"
                           "format: Black and white\n"
                           "xdpi: 200\n"
                           "ydpi: 200\n"
                           "pages: 3\n"
                           "palette entries: 2\n");
    const struct {
        const char* Name;
        const char* Class;
        const char* Format;
    } cases[] = {
        {"a.pcx", "TPcxGraphic", "True color"},      {"a.tga", "TTgaGraphic", "True color"},
        {"a.ppm", "TPpmGraphic", "True color"},      {"a.ico", "TIconGraphic", "True color"},
        {"a.emf", "TMetaFileGraphic", "True color"}, {"a.wmf", "TMetaFileGraphic", "True color"},
    };
    // Each smaller format is written from the true-colour page; only the class and format lines of
    // info are checked, with find.
    for (const auto& c : cases) {
        const std::string out = m_Dir.File(c.Name);
        ASSERT_EQ(Cli("convert " + png + " " + out).Code, 0) << c.Name;
        const TResult r = Cli("info " + out);
        EXPECT_EQ(r.Code, 0) << c.Name;
        EXPECT_NE(r.Output.find(std::string("class: ") + c.Class + "\n"), std::string::npos)
            << r.Output;
        EXPECT_NE(r.Output.find(std::string("format: ") + c.Format + "\n"), std::string::npos)
            << r.Output;
    }
    const struct {
        std::string Arguments;
        std::string Output;
    } errors[] = {
        {"convert " + two + " " + m_Dir.File("bw.tga"),
         "TARGA image must be true color or 8 bit with palette\n"},
        {"convert " + png + " " + m_Dir.File("x.eps"), "Saving EPS files is not supported\n"},
        {"append " + m_Dir.File("a.pcx") + " " + png,
         "The TPcxGraphic format does not support multiple images\n"},
        {"append " + m_Dir.File("a.ppm") + " " + png,
         "The TPpmGraphic format does not support multiple images\n"},
        {"info " + m_Dir.File("a.tga") + ".missing", ""},
    };
    for (const auto& e : errors) {
        const TResult r = Cli(e.Arguments);
        EXPECT_EQ(r.Code, 1) << e.Arguments;
        if (!e.Output.empty()) {
            EXPECT_EQ(r.Output, e.Output) << e.Arguments;
        }
    }
    // Three bytes are not a DCX header, and both append and info report that with the same
    // message.
    WriteFile(m_Dir.File("bad.dcx"), {'n', 'o', 't'});
    EXPECT_EQ(Cli("append " + m_Dir.File("bad.dcx") + " " + png).Output,
              "The DCX file header is not valid\n");
    EXPECT_EQ(Cli("info " + m_Dir.File("bad.dcx")).Output, "The DCX file header is not valid\n");
}

} // namespace
