/*
 * Checks rotation, flips and cropping by output size, by chosen pixels, and against identities:
 * four quarter turns, two flips, and two flips making a half turn. PlainRotate maps each
 * destination pixel back to the source and is the reference for arbitrary angles. A parameterised
 * suite runs the identities over every format, at an odd size and at a threaded size. Crop errors
 * are checked by their exact messages.
 */
#include "TransformTestImages.h"

#include "imaging/Exceptions.h"
#include "imaging/transforms/CropTransform.h"
#include "imaging/transforms/FlipTransform.h"
#include "imaging/transforms/RotateTransform.h"

#include <cmath>

namespace {

// A quarter turn comes back as 0, 90, 180 or 270, and -1 means none. The accepted error lies
// between 0.004 and 0.01. For example, 1e9 is 280 past a multiple of 360, giving -1, while
// 1000000080 lands on 360 and gives 0.
TEST(Rotate, WholeAngleTestAndQuarterTurns) {
    struct {
        double Angle;
        int Turn;
    } cases[] = {{90.0004, 90}, {90.01, -1}, {-90, 270}, {450, 90}, {0, 0},     {360, 0},
                 {-180, 180},   {270, 270},  {89.996, 90}, {45, -1},  {-720.0, 0}, {1e9, -1}, {1000000080.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TRotateTransform::QuarterTurnOf(c.Angle), c.Turn) << c.Angle;
}

TEST(Rotate, QuarterTurnOfFourByTwo) {
    TDibGraphic source, dest;
    source.NewImage(4, 2, ifTrueColor, nullptr, 72, 150);
    for (int x = 0; x < 4; ++x) {
        // Distinct values per column let each pixel be traced after the turn.
        source.SetPixel(x, 0, 0x100 * (x + 1));    // top row
        source.SetPixel(x, 1, 0x10000 * (x + 1)); // bottom row
    }
    TRotateTransform rotate; // 90 by default
    rotate.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.Width(), 2);
    ASSERT_EQ(dest.Height(), 4);
    for (int x = 0; x < 4; ++x) {
        // Pixel (x, 0) of the source lands at (1, x), so 90 turns clockwise.
        EXPECT_EQ(dest.GetPixel(1, x), TColor(0x100 * (x + 1))) << "right column is the old top row";
        EXPECT_EQ(dest.GetPixel(0, x), TColor(0x10000 * (x + 1)));
    }
    EXPECT_EQ(dest.XDpi(), 72) << "resolution is not exchanged";
    EXPECT_EQ(dest.YDpi(), 150);

    rotate.Angle = -90;
    TDibGraphic back;
    rotate.ApplyOnDest(dest, back);
    EXPECT_TRUE(SameImage(back, source));
}

class EveryFormat : public ::testing::TestWithParam<TImageFormat> {};

TEST_P(EveryFormat, FourQuarterTurnsAndTwoFlipsAreIdentities) {
    // Odd sizes put pixels on every bit position of packed rows; 401 x 170 runs threaded.
    for (const auto& [w, h] : {std::pair{13, 7}, std::pair{401, 170}}) {
        TDibGraphic source, a, b;
        MakeNoise(source, GetParam(), w, h, 11);
        TRotateTransform rotate;
        for (double angle : {90.0, 270.0, 180.0}) {
            rotate.Angle = angle;
            rotate.ApplyOnDest(source, a);
            // With the first turn, 90 and 270 are applied four times and 180 twice, always a full
            // turn.
            for (int i = 0; i < (angle == 180.0 ? 1 : 3); ++i) {
                rotate.ApplyOnDest(a, b);
                a.Assign(&b);
            }
            EXPECT_TRUE(SameImage(a, source)) << angle << " " << w;
        }
        TFlipHorizontalTransform flipH;
        flipH.ApplyOnDest(source, a);
        EXPECT_FALSE(SameImage(a, source));
        flipH.ApplyOnDest(a, b);
        EXPECT_TRUE(SameImage(b, source));
        TFlipVerticalTransform flipV;
        flipV.ApplyOnDest(source, a);
        flipV.ApplyOnDest(a, b);
        EXPECT_TRUE(SameImage(b, source));
        // Two flips make a half turn.
        flipH.ApplyOnDest(a, b);
        // a is still the vertical flip of source, so b is both flips, which must equal a half
        // turn.
        rotate.Angle = 180;
        rotate.ApplyOnDest(source, a);
        EXPECT_TRUE(SameImage(a, b));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kAllFormats));

// The arbitrary rotation as written: corners forward, every destination pixel mapped
// back, pixel by pixel through the graphic's own reader and writer.
void PlainRotate(const TDibGraphic& S, TDibGraphic& D, double Angle, TColor Background) {
    const int w = S.Width(), h = S.Height();
    // Angles are in degrees; the centre uses integer halves, so 100 gives 50.
    const double t = Angle * M_PI / 180, c = std::cos(t), s = std::sin(t);
    const int cx = w / 2, cy = h / 2;
    int xs[4], ys[4];
    const int px[4] = {0, 0, w - 1, w - 1}, py[4] = {0, h - 1, h - 1, 0};
    for (int i = 0; i < 4; ++i) {
        xs[i] = int(std::nearbyint((px[i] - cx) * c - (py[i] - cy) * s + cx));
        ys[i] = int(std::nearbyint((px[i] - cx) * s + (py[i] - cy) * c + cy));
    }
    // The new size is the extent of the rounded corners plus 1. For a 100 square at 45, xs are 50,
    // -20, 50, 120 and ys are -21, 49, 119, 49, giving 141 x 141.
    const int nw = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4) + 1;
    const int nh = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4) + 1;
    D.NewImage(nw, nh, S.ImageFormat(), &S.LogPalette, uint16_t(S.XDpi()), uint16_t(S.YDpi()));
    // Inverse rotation about the destination centre. For 141, nw / 2 is 70, so (70, 70) maps to
    // (50, 50).
    const double ci = std::cos(-t), si = std::sin(-t);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            const int dx = x - nw / 2, dy = y - nh / 2;
            int sx = int(std::nearbyint(dx * ci - dy * si + cx));
            int sy = int(std::nearbyint(dx * si + dy * ci + cy));
            // A coordinate that rounds to w or h is pulled back to the last column or row; one at
            // -1 is not.
            if (sx == w)
                sx = w - 1;
            if (sy == h)
                sy = h - 1;
            // Outside pixels get Background through SetPixel, while copied palette pixels keep
            // their index.
            if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                D.SetPixel(x, y, Background);
            else if (S.ImageFormat() == ifTrueColor)
                D.SetPixel(x, y, S.GetPixel(sx, sy));
            else
                D.SetPixelIndex(x, y, S.GetPixelIndex(sx, sy));
        }
}

TEST(Rotate, FortyFiveDegreesOfAHundredSquare) {
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 100, 100, 12);
    TRotateTransform rotate;
    rotate.Angle = 45;
    rotate.BackgroundColor = 0x123456;
    rotate.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.Width(), 141);
    ASSERT_EQ(dest.Height(), 141);
    for (auto [x, y] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}})
        EXPECT_EQ(dest.GetPixel(x, y), 0x123456u);
    EXPECT_EQ(dest.GetPixel(70, 70), source.GetPixel(50, 50));
}

// Includes a 1 x 1 image, 90.01 (not a quarter turn, so it is rotated arbitrarily) and a very
// large angle.
TEST(Rotate, ArbitraryAnglesMatchThePlainMapping) {
    struct {
        TImageFormat Format;
        int W, H;
        double Angle;
    } cases[] = {{ifTrueColor, 400, 300, 30},  {ifTrueColor, 37, 11, -123.4}, {ifColor256, 300, 290, 30},
                 {ifColor16, 33, 20, 90.01},   {ifBlackWhite, 45, 31, 200},   {ifGray16, 1, 1, 17},
                 {ifTrueColor, 2, 9, 1e6 + 0.5}};
    for (const auto& c : cases) {
        TDibGraphic source, fast, plain;
        MakeNoise(source, c.Format, c.W, c.H, 13);
        TRotateTransform rotate;
        rotate.Angle = c.Angle;
        rotate.ApplyOnDest(source, fast);
        PlainRotate(source, plain, c.Angle, rotate.BackgroundColor);
        EXPECT_TRUE(SameImage(fast, plain)) << c.Angle;
    }
}

TEST(Rotate, PaletteImageKeepsPaletteAndTakesNearestWhite) {
    TDibGraphic source, dest;
    MakeNoise(source, ifColor16, 40, 30, 14);
    // Entries are red, green, blue and flags. The lightest entry left is 15.
    source.LogPalette.palPalEntry[15] = {250, 250, 240, 0}; // no pure white left
    source.LogPalette.palPalEntry[7] = {200, 200, 200, 0};
    TRotateTransform rotate;
    rotate.Angle = 30;
    rotate.ApplyOnDest(source, dest);
    EXPECT_TRUE(dest.LogPalette == source.LogPalette);
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 15);
}

TEST(Rotate, AngleThatIsNotANumberIsRefused) {
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 4, 4, 15);
    TRotateTransform rotate;
    for (double angle : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        rotate.Angle = angle;
        // NaN and both infinities must throw ELumivorError.
        EXPECT_THROW(rotate.ApplyOnDest(source, dest), ELumivorError);
    }
}

TEST(Flip, OnePixelWideOrHighIsACopy) {
    TDibGraphic source, dest;
    MakeNoise(source, ifColor256, 1, 9, 16);
    TFlipHorizontalTransform().ApplyOnDest(source, dest);
    EXPECT_TRUE(SameImage(dest, source));
    MakeNoise(source, ifBlackWhite, 9, 1, 17);
    TFlipVerticalTransform().ApplyOnDest(source, dest);
    EXPECT_TRUE(SameImage(dest, source));
}

// In the default mode the four values are margins, so 100 - 10 - 10 = 80 and 50 - 10 - 10 = 30. In
// mode 1 they are coordinates: Right is cut to 100, giving width 100 - 95 = 5, and Top 3 to Bottom
// 4 gives one row.
TEST(Crop, MarginsAndCoordinates) {
    for (TImageFormat format : kAllFormats) {
        TDibGraphic source, dest;
        MakeNoise(source, format, 100, 50, 18);
        TCropTransform crop;
        crop.Left = crop.Top = crop.Right = crop.Bottom = 10;
        crop.ApplyOnDest(source, dest);
        ASSERT_EQ(dest.Width(), 80);
        ASSERT_EQ(dest.Height(), 30);
        EXPECT_TRUE(dest.LogPalette == source.LogPalette);
        bool same = true;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                same = same && dest.GetPixel(x, y) == source.GetPixel(x + 10, y + 10);
        EXPECT_TRUE(same) << int(format);

        crop.CropMode = 1;
        crop.Left = 95, crop.Top = 3, crop.Right = 500, crop.Bottom = 4;
        crop.ApplyOnDest(source, dest);
        EXPECT_EQ(dest.Width(), 5) << "cut back to the right edge";
        EXPECT_EQ(dest.Height(), 1);
        EXPECT_EQ(dest.GetPixel(4, 0), source.GetPixel(99, 3));
    }
}

// In margin mode, 60 + 40 uses the whole width and 30 + 20 the whole height. In mode 1, Right
// equal to Left is empty. A Left of 100 or a Top of 50 starts outside the 100 x 50 image.
TEST(Crop, Errors) {
    struct {
        uint8_t Mode;
        int L, T, R, B;
        const char* Message;
    } cases[] = {
        {0, 60, 0, 40, 0, "Invalid crop parameters"},  // margins meet
        {0, 0, 30, 0, 20, "Invalid crop parameters"},
        {1, 5, 5, 5, 9, "Invalid crop parameters"},
        {1, -1, 0, 10, 10, "Crop Left and Top must not be negative"},
        {0, 0, -5, 0, 0, "Crop Left and Top must not be negative"},
        {1, 100, 0, 120, 10, "Crop rectangle lies outside the image"},
        {1, 0, 50, 10, 60, "Crop rectangle lies outside the image"},
    };
    TDibGraphic source;
    MakeNoise(source, ifTrueColor, 100, 50, 19);
    for (const auto& c : cases) {
        TDibGraphic dest;
        TCropTransform crop;
        crop.CropMode = c.Mode;
        crop.Left = c.L, crop.Top = c.T, crop.Right = c.R, crop.Bottom = c.B;
        try {
            crop.ApplyOnDest(source, dest);
            // Reached only when no exception is thrown; a thrown message must match exactly.
            ADD_FAILURE() << "no error for " << c.L << " " << c.T << " " << c.R << " " << c.B;
        } catch (const ELumivorError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

} // namespace
