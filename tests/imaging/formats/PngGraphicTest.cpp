/*
 * Round-trip and failure tests for TPngGraphic, all driven through in-memory streams: pictures are
 * painted with the shared helpers, saved to bytes, reloaded with Load and compared pixel by pixel.
 * Two small byte walkers, HasChunk and GammaOf, inspect the saved PNG chunk stream directly, so
 * tests can check which chunks the writer emitted without going back through the reader.
 * SetPngWarningHook and SetPngDisplayGamma are process-wide settings, so each test that changes
 * one sets it back before it ends.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/PngGraphic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;

namespace {

// Any exception thrown by LoadFromStream propagates to the caller; the damaged-file tests rely on
// this to catch EPNGError.
std::unique_ptr<TPngGraphic> Load(const std::vector<uint8_t>& Data) {
    auto g = std::make_unique<TPngGraphic>();
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

// Walks the chunks after the 8-byte PNG signature. Each chunk occupies a 4-byte big-endian length,
// a 4-byte type, the data and a 4-byte CRC, hence the step of 12 + length. The walk stops when
// fewer than 8 bytes remain, so a truncated tail just reports the chunk as absent.
bool HasChunk(const std::vector<uint8_t>& Png, const char* Type) {
    for (size_t p = 8; p + 8 <= Png.size();) {
        const uint32_t length =
            (uint32_t(Png[p]) << 24) | (Png[p + 1] << 16) | (Png[p + 2] << 8) | Png[p + 3];
        if (std::memcmp(Png.data() + p + 4, Type, 4) == 0)
            return true;
        p += 12 + length;
    }
    return false;
}

struct TRoundTripCase {
    TImageFormat Format;
    bool Interlaced;
};

class PngRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Each case must survive a save and load with identical pixels and a horizontal resolution of 200.
// The progress callback must fire at least once, starting at 0 and ending at 100.
TEST_P(PngRoundTrip, PixelsAndResolutionSurvive) {
    TPngGraphic original;
    Paint(original, GetParam().Format, 45, 17, 200);
    original.Interlaced = GetParam().Interlaced;
    std::vector<int> progress;
    original.OnProgress = [&](TObject*, uint8_t P) { progress.push_back(P); };
    const auto loaded = Load(SaveToBytes(original));
    EXPECT_EQ(Difference(original, *loaded), "");
    EXPECT_EQ(loaded->XDpi(), 200);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
}

// Each format is covered at least once, and both interlaced and plain layouts appear; ifColor256
// and ifTrueColor are each run both ways.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngRoundTrip,
    ::testing::Values(TRoundTripCase{ifBlackWhite, false}, TRoundTripCase{ifGray16, true},
                      TRoundTripCase{ifGray256, false}, TRoundTripCase{ifColor16, true},
                      TRoundTripCase{ifColor256, false}, TRoundTripCase{ifColor256, true},
                      TRoundTripCase{ifTrueColor, false}, TRoundTripCase{ifTrueColor, true}));

TEST(PngGraphic, BackgroundAndTransparencyChunks) {
    TPngGraphic g;
    Paint(g, ifTrueColor, 4, 4);
    g.HasBackground = true;
    g.BackgroundColor = 0x102030;
    const std::vector<uint8_t> withBackground = SaveToBytes(g);
    EXPECT_TRUE(HasChunk(withBackground, "bKGD"));
    EXPECT_FALSE(HasChunk(withBackground, "tRNS"));

    // Reading a bKGD chunk sets both flags, so saving again writes tRNS for
    // TransparentColor too.
    const auto loaded = Load(withBackground);
    EXPECT_TRUE(loaded->HasBackground);
    EXPECT_TRUE(loaded->HasTransparency);
    EXPECT_EQ(loaded->BackgroundColor, 0x102030u);
    const std::vector<uint8_t> again = SaveToBytes(*loaded);
    EXPECT_TRUE(HasChunk(again, "bKGD"));
    EXPECT_TRUE(HasChunk(again, "tRNS"));

    // A palette image's alpha table has one entry per palette entry.
    TPngGraphic small;
    // Value-initialised, so palette entry 0 is all zeros and only entries 1 and 2 are set
    // explicitly.
    TLogPalette three{};
    three.palNumEntries = 3;
    three.palPalEntry[1] = {255, 255, 255, 0};
    three.palPalEntry[2] = {255, 0, 0, 0};
    small.NewImage(3, 1, ifColor256, &three, 72, 72);
    small.HasTransparency = true;
    small.TransparentColor = 0xFE0101;
    // The hook has to be installed before the save to catch any writer warning, and cleared
    // straight after so later tests don't push into this local vector.
    std::vector<std::string> warnings;
    SetPngWarningHook([&](const std::string& W) { warnings.push_back(W); });
    const std::vector<uint8_t> transparent = SaveToBytes(small);
    SetPngWarningHook({});
    // The streamed front() is evaluated only when the expectation fails, that is only when the
    // vector is non-empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(HasChunk(transparent, "tRNS"));
}

TEST(PngGraphic, AssignCarriesThePngFieldsOnlyBetweenPngGraphics) {
    TPngGraphic source;
    Paint(source, ifGray256, 2, 2);
    source.FileGamma = 0.7;
    source.Interlaced = false;
    source.CompressionLevel = 2;
    source.HasBackground = true;
    TPngGraphic target;
    target.Assign(&source);
    EXPECT_DOUBLE_EQ(target.FileGamma, 0.7);
    EXPECT_FALSE(target.Interlaced);
    EXPECT_EQ(target.CompressionLevel, 2);
    EXPECT_TRUE(target.HasBackground);
    // Assigning from a plain TDibGraphic still copies the pixels, but the PNG fields keep their
    // own values; Interlaced stays true.
    TDibGraphic plain;
    Paint(plain, ifGray256, 2, 2);
    TPngGraphic other;
    other.Assign(&plain);
    EXPECT_TRUE(other.Interlaced);
    EXPECT_EQ(Difference(plain, other), "");
}

// The gAMA value of a PNG, 0 without one.
double GammaOf(const std::vector<uint8_t>& Png) {
    for (size_t p = 8; p + 12 <= Png.size();) {
        auto at = [&](size_t I) {
            return (uint32_t(Png[I]) << 24) | (Png[I + 1] << 16) | (Png[I + 2] << 8) | Png[I + 3];
        };
        if (std::memcmp(Png.data() + p + 4, "gAMA", 4) == 0)
            return at(p + 8) / 100000.0;
        p += 12 + at(p);
    }
    return 0;
}

// A grey ramp in a file of gAMA 0.45455, opened and saved three times: corrected for the
// screen it changes once and is then written with the gamma it has; kept as stored it
// never changes, nor does its gAMA.
TEST(PngGraphic, OpenAndSaveKeepsThePixelsOfAFileWithGamma) {
    TPngGraphic ramp;
    Paint(ramp, ifGray256, 16, 16);
    // Pixel (x, y) gets 16 * y + x, so (1, 8) holds 129, the value that Grey129 checks.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ramp.ScanLine(y)[x] = uint8_t(16 * y + x);
    ramp.FileGamma = 0.45455;
    const std::vector<uint8_t> file = SaveToBytes(ramp);
    ASSERT_NEAR(GammaOf(file), 0.45455, 1e-5);
    const struct {
        bool Correct;
        double WrittenGamma;
        uint32_t Grey129; // the pixel of 129 after the first opening
    } cases[] = {{true, 0.5, 121}, {false, 0.45455, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Correct);
        SetPngDisplayGamma(c.Correct);
        const auto first = Load(file);
        // Only the low byte is compared, since the grey value is all this check needs.
        EXPECT_EQ(first->GetPixel(1, 8) & 0xFF, c.Grey129);
        std::vector<uint8_t> bytes = file;
        // Three save-and-reload rounds are compared against the first load rather than against
        // each previous round, so any drift that builds up from round to round also fails.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const auto opened = Load(bytes);
            bytes = SaveToBytes(*opened);
            EXPECT_NEAR(GammaOf(bytes), c.WrittenGamma, 1e-5);
            EXPECT_EQ(Difference(*first, *Load(bytes)), "");
        }
    }
    // Switches correction back on so that later tests don't inherit the false setting left by the
    // last case.
    SetPngDisplayGamma(true);
}

TEST(PngGraphic, GreyTransparencyIsRefused) {
    // The same message is expected for every greyscale format, whatever its bit depth.
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256}) {
        TPngGraphic g;
        Paint(g, f, 3, 3);
        g.HasTransparency = true;
        try {
            SaveToBytes(g);
            ADD_FAILURE();
        } catch (const EPNGError& e) {
            EXPECT_EQ(e.Message(), "Gray scale transparent PNG images are not supported.\rUse the "
                                   "ifColor16 or ifColor256 image format instead.");
        }
    }
}

TEST(PngGraphic, DamagedFilesRaisePngErrors) {
    TPngGraphic good;
    Paint(good, ifTrueColor, 30, 30);
    good.Interlaced = false;
    const std::vector<uint8_t> bytes = SaveToBytes(good);

    ASSERT_GT(bytes.size(), 100u);
    std::vector<uint8_t> badCrc = bytes;
    // The last 12 bytes are the empty IEND chunk, so this byte lies 8 bytes before it, in the data
    // area of the final chunk.
    badCrc.at(bytes.size() - 20) ^= 0x55; // inside IDAT
    std::vector<uint8_t> hugeHeader = bytes;
    // IHDR width 100000, height 100000 with the data of a 30 x 30 picture; fix its CRC
    // so that only the size is wrong.
    const uint8_t size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    std::memcpy(hugeHeader.data() + 16, size, 8);
    uint32_t crc = 0xFFFFFFFF;
    // Standard reflected CRC-32, as PNG uses, over bytes 12 to 28 (the IHDR type plus its 13 data
    // bytes). The result is stored big-endian in bytes 29 to 32.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= hugeHeader[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    hugeHeader[29] = uint8_t(crc >> 24);
    hugeHeader[30] = uint8_t(crc >> 16);
    hugeHeader[31] = uint8_t(crc >> 8);
    hugeHeader[32] = uint8_t(crc);

    const struct {
        std::vector<uint8_t> Data;
        const char* Message; // nullptr: the library's own
    } cases[] = {
        {{}, "PNG file is not valid or corrupted"},
        {std::vector<uint8_t>(bytes.begin() + 1, bytes.end()),
         "PNG file is not valid or corrupted"},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), nullptr},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)), nullptr},
        {badCrc, nullptr},
        {hugeHeader, "PNG file is not valid or corrupted"},
    };
    for (const auto& c : cases) {
        try {
            Load(c.Data);
            ADD_FAILURE() << "loaded " << c.Data.size() << " bytes";
        } catch (const EPNGError& e) {
            if (c.Message)
                EXPECT_EQ(e.Message(), c.Message);
            else
                EXPECT_FALSE(e.Message().empty());
        }
    }
}

TEST(PngGraphic, WarningsGoToTheHookAndReadingGoesOn) {
    TPngGraphic g;
    Paint(g, ifGray256, 4, 4);
    g.Interlaced = false;
    std::vector<uint8_t> bytes = SaveToBytes(g);
    // Spoil the CRC of the gAMA chunk: an ancillary chunk, so only a warning.
    size_t p = 8;
    // Only the low two length bytes are read. The search also assumes that a gAMA chunk is
    // present, since the writer emits one.
    while (std::memcmp(bytes.data() + p + 4, "gAMA", 4) != 0)
        p += 12 + ((bytes[p + 2] << 8) | bytes[p + 3]);
    // The gAMA chunk has 4 data bytes, so p + 12 is the first byte of its CRC.
    bytes[p + 8 + 4] ^= 0xFF;
    std::vector<std::string> warnings;
    SetPngWarningHook([&](const std::string& W) { warnings.push_back(W); });
    const auto loaded = Load(bytes);
    SetPngWarningHook({});
    EXPECT_FALSE(warnings.empty());
    // The spoiled chunk only raises a warning, so the pixels must still load exactly.
    EXPECT_EQ(Difference(g, *loaded), "");
}

TEST(PngGraphic, WriterReportsAFailingStream) {
    // A read-only stream refuses every write.
    const uint8_t nothing[1] = {};
    // The stream is zero-length and read-only, so the writer's very first write fails, and that
    // failure must surface as EPNGError.
    TReadOnlyMemoryStream target(nothing, 0);
    TPngGraphic g;
    Paint(g, ifTrueColor, 8, 8);
    EXPECT_THROW(g.SaveToStream(target), EPNGError);
}

} // namespace
