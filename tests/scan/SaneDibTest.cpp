// SANE frames to packed DIBs, checked through the image library's DIB reader: row
// order, padding, the meaning of a set bit, sample order and depth, three-pass frames,
// unknown page length, and frames that do not hold what they claim.
#include "scan/SaneDib.h"
#include "imaging/DibGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace scan;

namespace {

// A 3 × 2 page: top row red, green, blue; bottom row black, grey 0x80, white.
const uint8_t kRgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                               {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}};
// Each pixel of kRgb as 0x00RRGGBB, which is how GetPixel reports it; for example, grey 128
// becomes 0x808080. Row 0 is the top row as the reader sees it, even though the DIB stores its
// rows bottom-up.
const TColor kExpected[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0x808080, 0xFFFFFF}};

// Builds a one-pass colour frame from kRgb, with samples in R, G, B order. Extra filler bytes
// follow each line, so with Depth 8 and Extra 5 a line is 9 + 5 = 14 bytes and the converter must
// step by BytesPerLine.
TSaneFrame RgbFrame(int Depth, int Extra) {
    TSaneFrame f;
    f.Kind = sfRgb;
    f.PixelsPerLine = 3;
    f.Lines = 2;
    f.Depth = Depth;
    f.BytesPerLine = 3 * 3 * (Depth / 8) + Extra;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = kRgb[y][x][c];
                if (Depth == 16) {
                    // The 8-bit value goes in the high byte and 0x5A in the low byte, stored in
                    // host byte order, so kExpected only matches if the converter keeps the high
                    // byte of each 16-bit sample.
                    const uint16_t w = uint16_t(v << 8 | 0x5A);
                    uint8_t b[2];
                    std::memcpy(b, &w, 2);
                    f.Data.insert(f.Data.end(), b, b + 2);
                } else {
                    f.Data.push_back(v);
                }
            }
        // The filler is 0xEE, not zero, so a converter that reads padding as pixels gets visibly
        // wrong colours.
        f.Data.insert(f.Data.end(), size_t(Extra), 0xEE);
    }
    return f;
}

// Parses the packed DIB with the image library's own reader, so the layout is checked by an
// independent decoder; the returned pointer owns the graphic.
std::unique_ptr<TDibGraphic> Load(const std::vector<uint8_t>& Dib) {
    auto g = std::make_unique<TDibGraphic>();
    g->LoadFromDib(Dib.data(), Dib.size());
    return g;
}

} // namespace

TEST(SaneDib, ColourFramesBecomeBottomUpBgrRows) {
    // One-pass at 8 and 16 bits (with unused bytes at the end of each line), and
    // three-pass in an unusual frame order.
    std::vector<std::vector<TSaneFrame>> inputs = {
        {RgbFrame(8, 0)}, {RgbFrame(8, 5)}, {RgbFrame(16, 2)}};
    std::vector<TSaneFrame> planes;
    // The planes come in blue, red, green order, so each must be placed by its Kind. The sample is
    // indexed by kind - sfRed, which gives 0, 1, 2 for red, green, blue.
    for (int kind : {sfBlue, sfRed, sfGreen}) {
        TSaneFrame f;
        f.Kind = kind;
        f.PixelsPerLine = 3;
        f.Lines = 2;
        f.BytesPerLine = 3;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                f.Data.push_back(kRgb[y][x][kind - sfRed]);
        planes.push_back(f);
    }
    inputs.push_back(planes);
    for (const auto& frames : inputs) {
        const std::vector<uint8_t> dib = SaneFramesToDib(frames, 24, 300, 150);
        // An exact match with PackedDibSize shows that the source's line padding (Extra) does not
        // leak into the DIB.
        EXPECT_EQ(dib.size(), PackedDibSize(3, 2, 24));
        const auto owner = Load(dib);
        TDibGraphic& g = *owner;
        ASSERT_EQ(g.ImageFormat(), ifTrueColor);
        EXPECT_EQ(g.XDpi(), 300);
        EXPECT_EQ(g.YDpi(), 150);
        // Passes only if the top frame row ends up last in the bottom-up DIB and each sample is
        // reordered to BGR.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(g.GetPixel(x, y), kExpected[y][x]) << x << "," << y;
    }
}

TEST(SaneDib, GreyAndLineArt) {
    // 10 pixels wide so that 1-bit rows need a second byte and padding.
    TSaneFrame grey;
    grey.PixelsPerLine = 10;
    grey.Lines = 2;
    grey.BytesPerLine = 10;
    for (int i = 0; i < 20; ++i)
        grey.Data.push_back(uint8_t(i * 13));
    TSaneFrame bits;
    bits.PixelsPerLine = 10;
    bits.Lines = 2;
    bits.Depth = 1;
    bits.BytesPerLine = 2;
    // Bits are taken MSB first. Row 0 makes pixels 0, 2 and 9 black; row 1 makes pixels 8 and 9
    // black. The bits after pixel 9 are padding.
    bits.Data = {0b10100000, 0b01000000, 0b00000000, 0b11000000}; // set bit = black

    // For 4 bits the top nibble is kept and scaled back by 17: 247 → 15 → 255, and 130 → 8 → 136
    // (0x888888). For 1 bit from grey the threshold is 128, so 130 is white and 117 is black.
    struct {
        const TSaneFrame& Frame;
        int BitCount;
        TImageFormat Format;
        std::function<TColor(int X, int Y)> Expected;
    } cases[] = {
        {grey, 8, ifGray256, [](int X, int Y) { return TColor((Y * 10 + X) * 13 * 0x010101); }},
        {grey, 4, ifGray16,
         [](int X, int Y) { return TColor((((Y * 10 + X) * 13) >> 4) * 17 * 0x010101); }},
        {grey, 1, ifBlackWhite,
         [](int X, int Y) { return (Y * 10 + X) * 13 >= 128 ? TColor(0xFFFFFF) : TColor(0); }},
        {bits, 1, ifBlackWhite,
         [&bits](int X, int Y) {
             // X / 8 picks the byte of the 2-byte row, and 0x80 >> (X % 8) picks the bit; for
             // example, X = 9 gives byte 1 and mask 0x40.
             const bool black = bits.Data[size_t(Y * 2 + X / 8)] & (0x80 >> (X % 8));
             return black ? TColor(0) : TColor(0xFFFFFF);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BitCount);
        const auto owner = Load(SaneFramesToDib({c.Frame}, c.BitCount, 100, 100));
        TDibGraphic& g = *owner;
        EXPECT_EQ(g.ImageFormat(), c.Format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(g.GetPixel(x, y), c.Expected(x, y)) << x << "," << y;
    }
}

TEST(SaneDib, UnknownLengthTakesTheWholeRowsThatCame) {
    TSaneFrame f;
    f.PixelsPerLine = 4;
    f.BytesPerLine = 4;
    // Lines -1 means the height comes from the data. 14 bytes at 4 per line give 3 whole rows, and
    // the 2-byte rest is dropped.
    f.Lines = -1;
    f.Data.assign(4 * 3 + 2, 0x40); // three rows and a stray part of a fourth
    const auto owner = Load(SaneFramesToDib({f}, 8, 100, 100));
    TDibGraphic& g = *owner;
    EXPECT_EQ(g.Width(), 4);
    EXPECT_EQ(g.Height(), 3);
}

TEST(SaneDib, FramesThatDoNotHoldWhatTheyClaimAreRefused) {
    // A valid 4 × 2 frame of 8 bytes; each case below breaks exactly one thing.
    auto base = [] {
        TSaneFrame f;
        f.PixelsPerLine = 4;
        f.BytesPerLine = 4;
        f.Lines = 2;
        f.Data.assign(8, 0);
        return f;
    };
    std::vector<std::pair<const char*, std::function<std::vector<TSaneFrame>()>>> cases = {
        {"short data",
         [&] {
             auto f = base();
             // 7 bytes cannot hold 2 lines of 4 bytes.
             f.Data.resize(7);
             return std::vector{f};
         }},
        {"line shorter than its pixels",
         [&] {
             auto f = base();
             // 3 bytes per line cannot hold 4 pixels of 8 bits.
             f.BytesPerLine = 3;
             f.Data.resize(6);
             return std::vector{f};
         }},
        {"zero width",
         [&] {
             auto f = base();
             f.PixelsPerLine = 0;
             return std::vector{f};
         }},
        {"no rows",
         [&] {
             auto f = base();
             // Unlike -1, a count of zero is refused rather than taken from the data.
             f.Lines = 0;
             return std::vector{f};
         }},
        {"depth 12",
         [&] {
             auto f = base();
             f.Depth = 12;
             return std::vector{f};
         }},
        {"colour frame for grey",
         [&] {
             auto f = base();
             // A lone red plane cannot make an 8-bit grey page.
             f.Kind = sfRed;
             return std::vector{f};
         }},
        {"two grey frames",
         [&] {
             return std::vector{base(), base()};
         }},
        {"no frames", [] { return std::vector<TSaneFrame>{}; }},
        {"huge",
         [&] {
             auto f = base();
             // With Lines -1, 8 bytes hold no whole 2^30-byte line; the converter must refuse this
             // rather than attempt it.
             f.PixelsPerLine = 1 << 30;
             f.BytesPerLine = 1 << 30;
             f.Lines = -1;
             return std::vector{f};
         }},
    };
    for (const auto& [name, make] : cases)
        EXPECT_THROW(SaneFramesToDib(make(), 8, 100, 100), std::invalid_argument) << name;
    // A valid grey frame is still refused when 24-bit output is asked for, so the bit count must
    // agree with the frame kinds.
    EXPECT_THROW(SaneFramesToDib({base()}, 24, 100, 100), std::invalid_argument)
        << "grey as colour";
}
