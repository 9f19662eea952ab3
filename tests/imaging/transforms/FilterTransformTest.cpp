/*
 * Checks the filter, tone and colour transforms against plain per-pixel versions written in the
 * tests, using images from MakePhoto and MakeNoise. Each test applies a transform in place or into
 * a destination, then compares with SameImage or with expected numbers. Large true-colour photos
 * exercise the threaded paths, and small noise images cover the palette and grey formats.
 * Parameter limits are also pinned: kernel factors, divisors, brightness percent, gamma and grey
 * weights.
 */
#include "TransformTestImages.h"

#include "imaging/transforms/Transforms.h"
#include "imaging/transforms/HslColor.h"

#include <cmath>

namespace {

// The convolution written out: nine GetPixel reads per inner pixel, integer sums.
void PlainConvolve(const TDibGraphic& S, TDibGraphic& D, const TConvolutionTransform& K) {
    // The destination is true colour at the source's resolution, whatever the source format.
    const int w = S.Width(), h = S.Height();
    D.NewImage(w, h, ifTrueColor, nullptr, uint16_t(S.XDpi()), uint16_t(S.YDpi()));
    // Rows A, B and C of the kernel are applied to the rows above, at and below the pixel.
    const int k[3][3] = {{K.A1, K.A2, K.A3}, {K.B1, K.B2, K.B3}, {K.C1, K.C2, K.C3}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels on the outer border have no full 3 x 3 neighbourhood and are copied
            // unchanged.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                D.SetPixel(x, y, S.GetPixel(x, y));
                continue;
            }
            int sum[3] = {0, 0, 0};
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const TColor c = S.GetPixel(x + i, y + j);
                    sum[0] += k[j + 1][i + 1] * RedOf(c);
                    sum[1] += k[j + 1][i + 1] * GreenOf(c);
                    sum[2] += k[j + 1][i + 1] * BlueOf(c);
                }
            uint8_t out[3];
            // A negative sum gives 0; otherwise integer division truncates and the result is
            // capped at 255. For example, a sum of 300 with divisor 25 gives 12.
            for (int c = 0; c < 3; ++c)
                out[c] = sum[c] < 0 ? 0 : uint8_t(std::min(sum[c] / K.Divisor, 255));
            D.SetPixel(x, y, RGBToColor(out[0], out[1], out[2]));
        }
}

// Each of the four kernels runs on a true-colour photo and on 16-colour and 256-grey noise. Every
// pixel must equal the plain integer sums.
TEST(Convolution, KernelsMatchThePlainSums) {
    TSharpenTransform sharpen;
    TSmoothTransform smooth;
    TEdgeTransform edge;
    TEmbossTransform emboss;
    TConvolutionTransform* kernels[] = {&sharpen, &smooth, &edge, &emboss};
    for (auto* k : kernels)
        for (TImageFormat format : {ifTrueColor, ifColor16, ifGray256}) {
            TDibGraphic source, fast, plain;
            if (format == ifTrueColor)
                MakePhoto(source, 330, 210, 31); // threaded
            else
                MakeNoise(source, format, 17, 9, 31);
            // Run before PlainConvolve, because the apply sets B2 and Divisor from the factor, as
            // the next test shows. The reference then uses the same kernel.
            k->ApplyOnDest(source, fast);
            PlainConvolve(source, plain, *k);
            EXPECT_TRUE(SameImage(fast, plain)) << k->ClassName() << " " << int(format);
        }
}

// In both sharpen cases Divisor is B2 minus 12, while for smooth it is B2 plus 12.
TEST(Convolution, FactorsGiveTheirKernels) {
    TSharpenTransform sharpen;
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 3, 3, 32);
    sharpen.ApplyOnDest(source, dest);
    EXPECT_EQ(sharpen.B2, 37); // a = rnd(22.5) = 22, halves to even
    EXPECT_EQ(sharpen.Divisor, 25);
    // Each factor change is followed by an ApplyOnDest before B2 and Divisor are checked.
    sharpen.SetFactor(0);
    sharpen.ApplyOnDest(source, dest);
    EXPECT_EQ(sharpen.B2, 40);
    EXPECT_EQ(sharpen.Divisor, 28);
    sharpen.SetFactor(250);
    EXPECT_EQ(sharpen.Factor(), 100) << "kept within 0..100";
    TSmoothTransform smooth;
    smooth.ApplyOnDest(source, dest);
    EXPECT_EQ(smooth.B2, 35);
    EXPECT_EQ(smooth.Divisor, 47);
    smooth.SetFactor(30); // (100 - 30) / 4 = 17.5 goes to 18
    smooth.ApplyOnDest(source, dest);
    EXPECT_EQ(smooth.B2, 33);
}

// Covers three cases: an image 2 pixels wide, which is copied in its own format; a 5 x 5 grey
// image, which comes out as true colour; and a uniform colour, which sharpen and smooth leave as
// it is.
TEST(Convolution, SmallImagesAndUniformImages) {
    TDibGraphic source, dest;
    MakeNoise(source, ifGray256, 2, 50, 33);
    TSharpenTransform sharpen;
    sharpen.ApplyOnDest(source, dest);
    EXPECT_TRUE(SameImage(dest, source)) << "narrower than 3: a copy in its own format";

    MakeNoise(source, ifGray256, 5, 5, 34);
    sharpen.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.ImageFormat(), ifTrueColor);

    source.NewImage(6, 5, ifTrueColor, nullptr, 0, 0);
    source.Fill(0x8040C0);
    TSmoothTransform smooth;
    TEdgeTransform edge;
    for (TConvolutionTransform* k : {static_cast<TConvolutionTransform*>(&sharpen),
                                     static_cast<TConvolutionTransform*>(&smooth)}) {
        k->ApplyOnDest(source, dest);
        EXPECT_TRUE(SameImage(dest, source)) << k->ClassName();
    }
    edge.ApplyOnDest(source, dest);
    // Inside a uniform image the edge kernel gives black, while the border keeps the source
    // colour.
    EXPECT_EQ(dest.GetPixel(2, 2), 0u);
    EXPECT_EQ(dest.GetPixel(0, 2), 0x8040C0u) << "border copied";

    // Divisor 0 becomes 1; a negative divisor gives no negative channels.
    TConvolutionTransform plain;
    // The default kernel with its divisor set to 0 is applied; the apply stores 1 instead, and the
    // uniform colour comes back unchanged.
    plain.Divisor = 0;
    plain.ApplyOnDest(source, dest);
    EXPECT_EQ(plain.Divisor, 1);
    EXPECT_EQ(dest.GetPixel(2, 2), 0x8040C0u);
    plain.Divisor = -2;
    plain.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.GetPixel(2, 2), 0u);
}

// Each case blackens the first Black pixels of block (0, 0) row by row; for example, i = 5 is (1,
// 1). One black pixel still gives 255, and 15 already give 0.
TEST(AntiAlias, BlocksBecomeGrey) {
    TDibGraphic source, dest;
    // 40 x 30 to 10 x 10: block (0, 0) is columns 0..3 and rows 0..3, 16 pixels.
    struct {
        int Black;
        int Grey;
    } cases[] = {{0, 255}, {1, 255}, {2, 223}, {8, 127}, {15, 0}, {16, 0}};
    for (const auto& c : cases) {
        source.NewImage(40, 30, ifBlackWhite, nullptr, 0, 0);
        source.Fill(0xFFFFFF);
        for (int i = 0; i < c.Black; ++i)
            source.SetPixelIndex(i % 4, i / 4, 0);
        TAntiAliasTransform aa;
        aa.Width = aa.Height = 10;
        aa.ApplyOnDest(source, dest);
        ASSERT_EQ(dest.ImageFormat(), ifGray256);
        EXPECT_EQ(dest.GetPixelIndex(0, 0), c.Grey) << c.Black << " black";
    }
    // A 100 x 100 all-white image halved to 50 x 50 must stay all 255.
    source.NewImage(100, 100, ifBlackWhite, nullptr, 0, 0);
    source.Fill(0xFFFFFF);
    TAntiAliasTransform half;
    half.Width = half.Height = 50;
    half.ApplyOnDest(source, dest);
    bool white = true;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            white = white && dest.GetPixelIndex(x, y) == 255;
    EXPECT_TRUE(white);

    // Only black-and-white images change.
    TDibGraphic colour;
    // A 16-colour image is returned unchanged by ApplyOnDest and keeps its format when the
    // transform is applied in place.
    MakeNoise(colour, ifColor16, 8, 8, 35);
    half.ApplyOnDest(colour, dest);
    EXPECT_TRUE(SameImage(dest, colour));
    half.Apply(colour);
    EXPECT_EQ(colour.ImageFormat(), ifColor16);
}

// For every format, one pass must change pixel (3, 2), two passes must restore the image, and
// palette images must keep their indices.
TEST(Negative, TwiceRestoresEveryFormat) {
    for (TImageFormat format : kAllFormats) {
        TDibGraphic source, once, twice;
        MakeNoise(source, format, 13, 5, 36);
        TNegativeTransform negative;
        negative.ApplyOnDest(source, once);
        EXPECT_NE(once.GetPixel(3, 2), source.GetPixel(3, 2));
        const TColor c = source.GetPixel(3, 2);
        // With each channel at most 0xFF and a zero top byte, subtracting from 0xFFFFFF
        // complements each channel without borrow. For example, 0x804020 becomes 0x7FBFDF.
        EXPECT_EQ(once.GetPixel(3, 2), 0xFFFFFFu - c) << int(format);
        negative.ApplyOnDest(once, twice);
        EXPECT_TRUE(SameImage(twice, source)) << int(format);
        if (format == ifColor16 || format == ifColor256) {
            EXPECT_EQ(once.GetPixelIndex(3, 2), source.GetPixelIndex(3, 2)) << "indices stay";
        }
    }
}

// All 256 greys get hue -1 and come back exactly; primaries, secondaries and two mixed colours
// round-trip too. A second argument's top byte is carried into the result.
TEST(Hsl, RoundTripsEveryGreyAndPrimaries) {
    for (int g = 0; g < 256; ++g) {
        const TColor grey = RGBToColor(uint8_t(g), uint8_t(g), uint8_t(g));
        const THsl hsl = RgbToHsl(grey);
        EXPECT_EQ(hsl.H, -1.0f);
        EXPECT_EQ(HslToRgb(hsl), grey);
    }
    for (TColor c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu, 0x804020u, 0x123456u})
        EXPECT_EQ(HslToRgb(RgbToHsl(c)), c) << std::hex << c;
    EXPECT_EQ(HslToRgb(RgbToHsl(0x804020u), 0xAB000000u), 0xAB804020u) << "top byte carried";
}

// Percent starts at 5 and is held within -100..100. At 100, every pixel of the three formats
// becomes white.
TEST(Brightness, PercentLimitsAndGreyStaysGrey) {
    TBrightnessTransform brightness;
    EXPECT_EQ(brightness.Percent(), 5.0);
    brightness.SetPercent(250);
    EXPECT_EQ(brightness.Percent(), 100.0);
    brightness.SetPercent(-1000);
    EXPECT_EQ(brightness.Percent(), -100.0);

    for (TImageFormat format : {ifTrueColor, ifColor256, ifGray16}) {
        TDibGraphic g;
        MakeNoise(g, format, 9, 4, 37);
        brightness.SetPercent(100);
        brightness.Apply(g);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(g.GetPixel(x, y), 0xFFFFFFu) << int(format);
    }
    // 20 percent of 255 is 51, so grey 0x60 becomes 0x93 in each channel and stays grey.
    brightness.SetPercent(20);
    const TColor out = brightness.Adjust(0x606060);
    EXPECT_EQ(RedOf(out), GreenOf(out));
    EXPECT_EQ(GreenOf(out), BlueOf(out));
    EXPECT_EQ(RedOf(out), 0x60 + 51);
}

// Each transform is applied in place to a copy, while the other copy goes through its Adjust pixel
// by pixel.
TEST(ToneTransforms, PaletteAndThreadedPathsMatchPixelByPixel) {
    // In place on every format, compared with GetPixel, Adjust, SetPixel per pixel.
    TBrightnessTransform brightness;
    brightness.SetPercent(-12.5);
    TContrastTransform contrast;
    TContrastTransform lower;
    lower.Increase = false;
    lower.Factor = 7;
    struct {
        TImageTransform* T;
        std::function<TColor(TColor)> Adjust;
    } cases[] = {{&brightness, [&](TColor c) { return brightness.Adjust(c); }},
                 {&contrast, [&](TColor c) { return contrast.Adjust(c); }},
                 {&lower, [&](TColor c) { return lower.Adjust(c); }}};
    for (const auto& c : cases)
        for (TImageFormat format : kAllFormats) {
            TDibGraphic fast, plain;
            if (format == ifTrueColor)
                MakePhoto(fast, 300, 230, 38);
            else
                MakeNoise(fast, format, 21, 13, 38);
            // Copied before Apply so the reference starts from the untouched pixels.
            plain.Assign(&fast);
            c.T->Apply(fast);
            for (int y = 0; y < plain.Height(); ++y)
                for (int x = 0; x < plain.Width(); ++x)
                    plain.SetPixel(x, y, c.Adjust(plain.GetPixel(x, y)));
            EXPECT_TRUE(SameImage(fast, plain)) << c.T->ClassName() << " " << int(format);
        }
}

// L of 0x404040 is 64 / 255, about 0.251. The curve gives (sin(-0.782) + 1) / 2, about 0.148, so
// half-way is about 0.199. The allowed error is one level in 255.
TEST(Contrast, MovesLightnessTowardsTheCurve) {
    TContrastTransform contrast; // Factor 5: half-way
    const THsl before = RgbToHsl(0x404040);
    const THsl after = RgbToHsl(contrast.Adjust(0x404040));
    const double curve = (std::sin((before.L - 0.5) * M_PI) + 1) * 0.5;
    EXPECT_NEAR(after.L, before.L + (curve - before.L) * 0.5, 1.0 / 255);
    EXPECT_LT(after.L, before.L) << "dark gets darker";
}

// Gamma is held within 0.1..7, and NaN gives 1.0. At 1.0, a 256-colour image comes out as true
// colour with unchanged colours.
TEST(Gamma, TableAndLimits) {
    TGammaTransform gamma;
    gamma.SetGamma(0);
    EXPECT_EQ(gamma.Gamma(), 0.1);
    gamma.SetGamma(9);
    EXPECT_EQ(gamma.Gamma(), 7.0);
    gamma.SetGamma(std::nan(""));
    EXPECT_EQ(gamma.Gamma(), 1.0);

    TDibGraphic source, dest;
    MakeNoise(source, ifColor256, 11, 7, 39);
    gamma.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.ImageFormat(), ifTrueColor);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(dest.GetPixel(x, y), source.GetPixel(x, y));

    gamma.SetGamma(2.2);
    uint8_t table[256];
    // For 2.2, entry 64 is round((64 / 255)^(1 / 2.2) * 255) = round(136.0) = 136.
    gamma.BuildTable(table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(table[i], uint8_t(std::nearbyint(std::pow(i / 255.0, 1 / 2.2) * 255))) << i;
    MakePhoto(source, 300, 250, 40);
    gamma.ApplyOnDest(source, dest);
    bool mapped = true;
    // Every seventh row of the 300 x 250 photo is checked against the table, channel by channel.
    for (int y = 0; y < 250; y += 7)
        for (int x = 0; x < 300; ++x) {
            const TColor c = source.GetPixel(x, y);
            mapped = mapped && dest.GetPixel(x, y) == RGBToColor(table[RedOf(c)], table[GreenOf(c)],
                                                                 table[BlueOf(c)]);
        }
    EXPECT_TRUE(mapped);
}

// With the default weights, full red gives 76 and white gives 255. Levels are held within 0..255,
// so a negative weight gives 0 and a huge one gives 255.
TEST(ConvertToGray, WeightsAndFormats) {
    TConvertToGrayTransform grey;
    EXPECT_EQ(grey.GrayOf(0xFF0000), 76);
    EXPECT_EQ(grey.GrayOf(0xFFFFFF), 255);
    TConvertToGrayTransform odd;
    odd.RedFactor = -1; // no negative levels
    EXPECT_EQ(odd.GrayOf(0xFF0000), 0);
    odd.GreenFactor = 1e30;
    EXPECT_EQ(odd.GrayOf(0x00FF00), 255);

    // For every target format, the fast result must match a plain image where each pixel is set to
    // its grey level.
    for (TImageFormat target : kAllFormats) {
        TDibGraphic source, fast, plain;
        MakePhoto(source, 260, 260, 41);
        grey.GrayFormat = target;
        grey.ApplyOnDest(source, fast);
        plain.NewImage(260, 260, target, nullptr, 96, 96);
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 260; ++x) {
                const uint8_t g = uint8_t(grey.GrayOf(source.GetPixel(x, y)));
                plain.SetPixel(x, y, RGBToColor(g, g, g));
            }
        EXPECT_TRUE(SameImage(fast, plain)) << int(target);
    }
}

} // namespace
