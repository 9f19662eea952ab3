/*
 * Saves and reloads JPEG graphics through in-memory byte buffers and checks what comes back. A
 * parameterized round trip covers grey and true-colour pictures written baseline, progressive or
 * with optimized coding at quality 100. It expects pixels within 6 levels and the per-axis
 * resolution unchanged. Other tests check that lower quality shrinks the output and that palette
 * and 1-bit formats are refused with a fixed message. JFIF density units are checked by patching
 * the saved header in place, and damaged, empty or oversized input must raise exceptions, while a
 * file cut inside its scan keeps its size.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/JpegGraphic.h"
#include "platform/ScreenMetrics.h"

#include <gtest/gtest.h>

using namespace fmttest;

namespace {

// Decodes Data through a read-only memory stream into a new graphic; exceptions from
// LoadFromStream are not caught here, so the damage tests see them.
std::unique_ptr<TJpegGraphic> Load(const std::vector<uint8_t>& Data) {
    auto g = std::make_unique<TJpegGraphic>();
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

// A smooth picture: JPEG keeps it within a few levels at high quality.
void PaintSmooth(TDibGraphic& G, TImageFormat Format, int W, int H) {
    G.NewImage(W, H, Format, nullptr, 120, 240);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            G.SetPixel(x, y, RGBToColor(uint8_t(x * 4), uint8_t(y * 4), uint8_t(128 + x - y)));
}

// Looks at every adjacent byte pair rather than walking segments, so the pair also counts when it
// appears inside a segment's payload.
bool HasMarker(const std::vector<uint8_t>& Jpeg, uint8_t Marker) {
    for (size_t i = 0; i + 1 < Jpeg.size(); ++i)
        if (Jpeg[i] == 0xFF && Jpeg[i + 1] == Marker)
            return true;
    return false;
}

struct TJpegCase {
    TImageFormat Format;
    bool Progressive;
    bool Optimize;
};

class JpegRoundTrip : public ::testing::TestWithParam<TJpegCase> {};

TEST_P(JpegRoundTrip, PicturesComeBackCloseAtHighQuality) {
    TJpegGraphic original;
    PaintSmooth(original, GetParam().Format, 40, 24);
    original.Quality = 100;
    original.Progressive = GetParam().Progressive;
    original.OptimizeCoding = GetParam().Optimize;
    const std::vector<uint8_t> bytes = SaveToBytes(original);
    // The 0xC2 marker must be present for progressive saves and absent for the others.
    EXPECT_EQ(HasMarker(bytes, 0xC2), GetParam().Progressive);
    const auto loaded = Load(bytes);
    // Quality 100 still loses a little, so pixels are compared with a tolerance of 6 rather than
    // exactly.
    EXPECT_EQ(Difference(original, *loaded, 6), "");
    EXPECT_EQ(loaded->XDpi(), 120);
    EXPECT_EQ(loaded->YDpi(), 240);
}

// Progressive and optimized coding are each tried alone on true colour; grey is written baseline
// only.
INSTANTIATE_TEST_SUITE_P(Variants, JpegRoundTrip,
                         ::testing::Values(TJpegCase{ifGray256, false, false},
                                           TJpegCase{ifTrueColor, false, false},
                                           TJpegCase{ifTrueColor, true, false},
                                           TJpegCase{ifTrueColor, false, true}));

// The same graphic is saved twice with only Quality changed; at 10 the file must be under half its
// size at 95.
TEST(JpegGraphic, QualityChangesTheFile) {
    TJpegGraphic g;
    Paint(g, ifTrueColor, 64, 64);
    g.Quality = 95;
    const size_t fine = SaveToBytes(g).size();
    g.Quality = 10;
    EXPECT_LT(SaveToBytes(g).size(), fine / 2);
}

TEST(JpegGraphic, OnlyGreyAndTrueColourCanBeWritten) {
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256}) {
        TJpegGraphic g;
        Paint(g, f, 4, 4);
        try {
            SaveToBytes(g);
            // Reached only if saving did not throw; the format number identifies the case.
            ADD_FAILURE() << int(f);
        } catch (const EJpegError& e) {
            EXPECT_EQ(e.Message(), "JPEG image must be gray scale or true color");
        }
    }
}

TEST(JpegGraphic, DensityUnits) {
    platform::OverrideScreenMetrics(96, false);
    TJpegGraphic g;
    PaintSmooth(g, ifGray256, 8, 8);
    std::vector<uint8_t> bytes = SaveToBytes(g);
    // The JFIF segment: units at offset 13, X density at 14, Y density at 16.
    ASSERT_EQ(bytes[6], 'J');
    const struct {
        uint8_t Unit;
        uint16_t X, Y;
        int ExpectedX, ExpectedY;
    } cases[] = {{1, 300, 72, 300, 72}, {2, 118, 40, 300, 102}, {0, 1, 1, 96, 96}};
    for (const auto& c : cases) {
        // Every case rewrites all three fields of the same buffer, so none inherits the previous
        // case's values.
        bytes[13] = c.Unit;
        bytes[14] = uint8_t(c.X >> 8);
        bytes[15] = uint8_t(c.X);
        bytes[16] = uint8_t(c.Y >> 8);
        bytes[17] = uint8_t(c.Y);
        const auto loaded = Load(bytes);
        EXPECT_EQ(loaded->XDpi(), c.ExpectedX) << int(c.Unit);
        EXPECT_EQ(loaded->YDpi(), c.ExpectedY) << int(c.Unit);
    }
    platform::ResetScreenMetrics();
}

TEST(JpegGraphic, DamagedFilesRaiseTheLibrarysMessage) {
    TJpegGraphic good;
    Paint(good, ifTrueColor, 64, 48);
    const std::vector<uint8_t> bytes = SaveToBytes(good);
    try {
        Load({'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x6e 0x6f");
    }
    EXPECT_THROW(Load({}), Exception);
    EXPECT_THROW(Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)), Exception);
    // Cut inside the entropy-coded data: the library ends the picture early (a
    // warning), the image keeps its size.
    const auto cut = Load(std::vector<uint8_t>(bytes.begin(), bytes.end() - 300));
    EXPECT_EQ(cut->Width(), 64);
    EXPECT_EQ(cut->Height(), 48);

    // A frame header claiming 65000 x 65000 pixels over a few hundred bytes.
    std::vector<uint8_t> huge = bytes;
    // Height then width follow the marker, the two-byte length and the precision byte, big-endian,
    // so offsets 5..8 receive the 65000 of the comment above; the bound keeps i + 8 inside the
    // buffer.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFD;
            huge[i + 6] = 0xE8;
            huge[i + 7] = 0xFD;
            huge[i + 8] = 0xE8;
            break;
        }
    // The header claims far more pixels than the remaining data could hold; loading must throw.
    EXPECT_THROW(Load(huge), Exception);
}

TEST(JpegGraphic, WriterReportsAFailingStream) {
    const uint8_t nothing[1] = {};
    TReadOnlyMemoryStream target(nothing, 0);
    TJpegGraphic g;
    Paint(g, ifTrueColor, 300, 300);
    EXPECT_THROW(g.SaveToStream(target), Exception);
}

} // namespace
