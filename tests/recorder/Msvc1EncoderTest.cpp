#include "recorder/avi/Msvc1Encoder.h"
#include "tests/recorder/AvReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace recorder;
using namespace testing_recorder;

namespace {

using TPainter = std::function<uint32_t(int X, int Y)>;

TDib Paint(int W, int H, const TPainter& Colour) {
    TDib dib(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            dib.Set(x, y, Colour(x, y));
    return dib;
}

struct TPictureCase {
    const char* Name;
    TPainter Colour;
    double MinPsnr; // 99: every pixel as its RGB555 round trip gives
};

// Decodes with libavcodec and checks every picture against its source.
void ExpectDecodesTo(const std::vector<TDib>& Sources,
                     const std::vector<std::vector<uint8_t>>& Packets, const TMsvc1Encoder& Encoder,
                     double MinPsnr) {
    auto pictures = DecodeMsvc1(Packets, Encoder.EncodedWidth(), Encoder.EncodedHeight());
    ASSERT_EQ(pictures.size(), Sources.size());
    for (size_t i = 0; i < Sources.size(); ++i) {
        if (MinPsnr >= 99) {
            TDib expected = Sources[i];
            for (int y = 0; y < expected.Height; ++y)
                for (int x = 0; x < expected.Width; ++x)
                    expected.Set(x, y, Quantized555(expected.Get(x, y)));
            EXPECT_GE(Psnr(expected, pictures[i], Encoder.EncodedWidth()), 99) << "picture " << i;
        } else {
            EXPECT_GE(Psnr(Sources[i], pictures[i], Encoder.EncodedWidth()), MinPsnr)
                << "picture " << i;
        }
    }
}

} // namespace

// Pictures of the kinds a screen shows, at a size the format takes as it is and at one it
// has to pad; each decodes with the reference decoder to the source within its bound.
TEST(Msvc1Encoder, KeyFramesDecodeToTheSource) {
    std::mt19937 random(7);
    std::vector<uint32_t> noise(512 * 512);
    for (auto& v : noise)
        v = random() & 0xffffff;
    const TPictureCase cases[] = {
        // Red level 1 as one colour would read as a skip code.
        {"flat red level 1", [](int, int) { return 0x080000u; }, 99},
        {"flat grey", [](int, int) { return 0x808080u; }, 99},
        {"two-colour text",
         [](int x, int y) { return ((x * 7 + y * 3) % 11 < 4) ? 0x000000u : 0xffffe0u; }, 99},
        {"window edges",
         [](int x, int y) { return x < 36 ? 0x2040a0u : (y < 12 ? 0xc0c0c0u : 0xffffffu); }, 99},
        // Three colours meet inside a 2 x 2 quadrant: one of them has to give.
        {"corner in a quadrant",
         [](int x, int y) { return x < 37 ? 0x2040a0u : (y < 13 ? 0xc0c0c0u : 0xffffffu); }, 35},
        {"gradient",
         [](int x, int y) { return uint32_t((x * 255 / 400) << 16 | (y * 255 / 300) << 8 | 128); },
         30},
        {"noise", [&](int x, int y) { return noise[size_t(y) * 512 + x]; }, 10},
    };
    for (const auto& c : cases)
        for (auto [w, h] : {std::pair{64, 48}, std::pair{401, 301}}) {
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(w) + "x" + std::to_string(h));
            TMsvc1Encoder encoder(w, h, 10000, 0);
            EXPECT_EQ(encoder.EncodedWidth(), (w + 3) / 4 * 4);
            EXPECT_EQ(encoder.EncodedHeight(), (h + 3) / 4 * 4);
            const TDib dib = Paint(w, h, c.Colour);
            std::vector<uint8_t> packet;
            EXPECT_TRUE(encoder.Encode(dib.Rows.data(), dib.Stride, packet));
            ExpectDecodesTo({dib}, {packet}, encoder, c.MinPsnr);
        }
}

// A moving square over a still background: the frames in between carry only the
// changed blocks, key frames come every KeyFrameEvery frames, and every decoded picture
// equals its source.
TEST(Msvc1Encoder, LaterFramesCarryOnlyWhatChanged) {
    const int w = 320, h = 240, keyEvery = 4;
    TMsvc1Encoder encoder(w, h, 10000, keyEvery);
    std::vector<TDib> sources;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keys;
    for (int i = 0; i < 9; ++i) {
        sources.push_back(Paint(w, h, [i](int x, int y) {
            const bool square = x >= 10 + i * 9 && x < 50 + i * 9 && y >= 30 && y < 70;
            return square ? 0xff2000u : ((x / 16 + y / 16) % 2 ? 0x3060a0u : 0xe0e0e0u);
        }));
        packets.emplace_back();
        keys.push_back(
            encoder.Encode(sources.back().Rows.data(), sources.back().Stride, packets.back()));
    }
    EXPECT_EQ(keys,
              (std::vector<bool>{true, false, false, false, true, false, false, false, true}));
    EXPECT_LT(packets[1].size() * 10, packets[0].size());
    EXPECT_GT(packets[4].size(), packets[3].size() * 5);
    ExpectDecodesTo(sources, packets, encoder, 99);

    // An unchanged picture is all skips; a forced key frame is whole again.
    std::vector<uint8_t> same, forced;
    EXPECT_FALSE(encoder.Encode(sources.back().Rows.data(), sources.back().Stride, same));
    EXPECT_LE(same.size(), size_t((w / 4 * h / 4 + 1022) / 1023 * 2));
    EXPECT_TRUE(encoder.Encode(sources.back().Rows.data(), sources.back().Stride, forced, true));
    EXPECT_EQ(forced.size(), packets[8].size());
}

// Lower quality trades error for size.
TEST(Msvc1Encoder, QualityTradesErrorForSize) {
    const TDib dib = Paint(256, 192, [](int x, int y) {
        return uint32_t(((x * 3 + y) & 255) << 16 | ((x ^ y) & 255) << 8 | ((x * y) & 255));
    });
    std::vector<uint8_t> best, worst;
    TMsvc1Encoder high(256, 192, 10000, 0), low(256, 192, 0, 0);
    high.Encode(dib.Rows.data(), dib.Stride, best);
    low.Encode(dib.Rows.data(), dib.Stride, worst);
    EXPECT_LT(worst.size(), best.size());
    const double psnrHigh = Psnr(dib, DecodeMsvc1({best}, 256, 192).at(0), 256);
    const double psnrLow = Psnr(dib, DecodeMsvc1({worst}, 256, 192).at(0), 256);
    EXPECT_GT(psnrHigh, psnrLow);
}
