/*
 * Checks reading binary EPS files, where only an embedded preview is shown. Eps assembles a file
 * from a header, one PostScript line and optional metafile and TIFF previews. Load reads those
 * bytes through TEPSGraphic. The tests check that the TIFF preview wins when both are present,
 * that any file without a complete preview raises one EInvalidGraphic message, and that saving
 * fails without creating a file.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/EpsGraphic.h"
#include "imaging/formats/MetafileGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// A binary EPS file: the header, a line of PostScript, then the previews.
std::vector<uint8_t> Eps(const std::vector<uint8_t>& Metafile, const std::vector<uint8_t>& Tiff) {
    // The header is 28 bytes: four signature bytes, then offset and length pairs for the
    // PostScript, the metafile and the TIFF. Pairs left at zero mean that part is absent.
    std::vector<uint8_t> b(28, 0);
    b[0] = 0xC5;
    b[1] = 0xD0;
    b[2] = 0xD3;
    b[3] = 0xC6;
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // The PostScript starts right after the header, at offset 28.
    Put32(b, 4, uint32_t(b.size()));
    Put32(b, 8, uint32_t(ps.size()));
    b.insert(b.end(), ps.begin(), ps.end());
    if (!Metafile.empty()) {
        Put32(b, 12, uint32_t(b.size()));
        Put32(b, 16, uint32_t(Metafile.size()));
        b.insert(b.end(), Metafile.begin(), Metafile.end());
    }
    if (!Tiff.empty()) {
        Put32(b, 20, uint32_t(b.size()));
        Put32(b, 24, uint32_t(Tiff.size()));
        b.insert(b.end(), Tiff.begin(), Tiff.end());
    }
    return b;
}

std::unique_ptr<TEPSGraphic> Load(const std::vector<uint8_t>& Data) {
    auto g = std::make_unique<TEPSGraphic>();
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

TEST(EpsGraphic, ReadsThePreviewTiffFirst) {
    TTiffGraphic tiff;
    Paint(tiff, ifColor256, 11, 5, 200);
    TMetaFileGraphic metafile;
    Paint(metafile, ifTrueColor, 7, 3);
    const std::vector<uint8_t> tiffBytes = SaveToBytes(tiff);
    const std::vector<uint8_t> metafileBytes = SaveToBytes(metafile);

    const auto both = Load(Eps(metafileBytes, tiffBytes));
    // When both previews are present, the TIFF is read, along with its 200 DPI.
    EXPECT_EQ(Difference(tiff, *both), "");
    EXPECT_EQ(both->XDpi(), 200);
    const auto metafileOnly = Load(Eps(metafileBytes, {}));
    EXPECT_EQ(Difference(metafile, *metafileOnly), "");
    // Progress comes from the preview's reader.
    TEPSGraphic g;
    int last = -1;
    g.OnProgress = [&](TObject*, uint8_t P) { last = P; };
    const std::vector<uint8_t> b = Eps({}, tiffBytes);
    TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
    g.LoadFromStream(s);
    // The TIFF reader's progress reaches the EPS graphic's OnProgress and ends at 100.
    EXPECT_EQ(last, 100);
}

TEST(EpsGraphic, WithoutAWholePreviewThereIsNothingToShow) {
    TTiffGraphic tiff;
    Paint(tiff, ifGray256, 4, 4);
    std::vector<uint8_t> good = Eps({}, SaveToBytes(tiff));
    std::vector<uint8_t> badSignature = good;
    // Changing one signature byte makes the file unrecognised.
    badSignature[3] = 0xC7;
    std::vector<uint8_t> cut = good;
    // One byte short, so the TIFF's recorded length runs past the end of the data.
    cut.resize(cut.size() - 1);
    const std::string plain = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n";
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
    } cases[] = {
        {"plain PostScript", std::vector<uint8_t>(plain.begin(), plain.end())},
        {"signature", badSignature},
        {"no preview", Eps({}, {})},
        {"preview cut", cut},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
    };
    for (const auto& c : cases) {
        try {
            Load(c.Data);
            ADD_FAILURE() << c.Name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "EPS file does not have a preview") << c.Name;
        }
    }
}

TEST(EpsGraphic, SavingIsRefusedRatherThanLeavingAnEmptyFile) {
    TTempFolder dir;
    TEPSGraphic g;
    Paint(g, ifTrueColor, 3, 3);
    EXPECT_THROW(g.SaveToFile(dir.File("x.eps")), ELumivorError);
    // ReadFile gives an empty vector for a file it cannot open. The shell test then confirms the
    // file does not exist: test -e exits with 1.
    EXPECT_TRUE(ReadFile(dir.File("x.eps")).empty());
    EXPECT_EQ(fmttest::Run("test -e '" + dir.File("x.eps") + "'"), 1);
}

} // namespace
