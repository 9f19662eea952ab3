/*
 * Checks the image format conversion against slow reference computations built from GetPixel and
 * SetPixel. The first test compares each TNearestColorMap lookup with NearestPaletteIndex, over
 * the default palettes, random palettes full of ties, and an empty palette. PlainDither repeats
 * error diffusion pixel by pixel. The conversion test uses it, or a plain pixel copy, to build the
 * expected image on the palette the transform should have chosen, then demands an identical
 * result. The last two tests cover converting to the image's own format and a caller palette
 * longer than the target format holds.
 */
#include "TransformTestImages.h"

#include "imaging/OptimizedPalette.h"
#include "imaging/transforms/ImageFormatTransform.h"
#include "imaging/transforms/NearestColorMap.h"

#include <random>

namespace {

TEST(NearestColorMap, AgreesWithThePlainSearch) {
    // The fixed seed makes the random palettes the same on every run, so a mismatch can be
    // reproduced.
    std::mt19937 random(51);
    std::vector<TLogPalette> palettes = {*DefaultPalette(ifColor256), *DefaultPalette(ifColor16),
                                         *DefaultPalette(ifGray16), *DefaultPalette(ifBlackWhite)};
    for (int n : {1, 3, 17, 256}) {
        TLogPalette p{};
        p.palNumEntries = uint16_t(n);
        // Each channel takes one of 5 levels (0, 60, 120, 180 or 240), giving 125 colours, so the
        // 256-entry palette must repeat entries and the nearest-colour search must break ties the
        // same way the plain search does.
        for (int i = 0; i < n; ++i) // few levels: many ties and duplicate entries
            p.palPalEntry[i] = {uint8_t(random() % 5 * 60), uint8_t(random() % 5 * 60),
                                uint8_t(random() % 5 * 60), 0};
        palettes.push_back(p);
    }
    // With palNumEntries 0, the map must still give whatever the plain search gives for an empty
    // palette.
    palettes.push_back(TLogPalette{}); // no entries
    for (const TLogPalette& p : palettes) {
        const TNearestColorMap map(p);
        int mismatches = 0;
        // Red in steps of 3 (86 values), green in steps of 5 (52 values) and every blue give
        // 1,144,832 lookups per palette. The mismatches are counted rather than asserted one by
        // one, so a failure prints one line per palette.
        for (int r = 0; r < 256; r += 3)
            for (int g = 0; g < 256; g += 5)
                for (int b = 0; b < 256; ++b)
                    mismatches += map.IndexOf(uint8_t(r), uint8_t(g), uint8_t(b)) !=
                                  NearestPaletteIndex(p, RGBToColor(uint8_t(r), uint8_t(g), uint8_t(b)));
        EXPECT_EQ(mismatches, 0) << p.palNumEntries << " entries";
    }
}

// Error diffusion as written: SetPixel, read back with GetPixel, spread the error.
void PlainDither(const TDibGraphic& S, TDibGraphic& D) {
    const int w = S.Width(), h = S.Height();
    // work holds the current row after error has been pushed in from the left; carry collects the
    // error meant for the next row. Each has one vector per channel.
    std::vector<int> work[3], carry[3];
    for (int c = 0; c < 3; ++c)
        work[c].assign(size_t(w), 0), carry[c].assign(size_t(w), 0);
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    // Channel index 0 is red, 1 is green and anything else is blue.
    auto channel = [](TColor c, int i) { return i == 0 ? RedOf(c) : (i == 1 ? GreenOf(c) : BlueOf(c)); };
    auto colour = [&](int x) {
        return RGBToColor(uint8_t(work[0][size_t(x)]), uint8_t(work[1][size_t(x)]), uint8_t(work[2][size_t(x)]));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // The error carried down from the row above is added to the source value and
                // clamped. The carry is then cleared so it can collect error for the row below.
                work[c][size_t(x)] = clamp(carry[c][size_t(x)] + channel(S.GetPixel(x, y), c));
                carry[c][size_t(x)] = 0;
            }
        // Error is spread only from columns 1 to w-2, so x-1 and x+1 always stay inside the row.
        // For w = 2 nothing is spread at all, and for w = 1 column 0 is written twice.
        D.SetPixel(0, y, colour(0));
        for (int x = 1; x < w - 1; ++x) {
            D.SetPixel(x, y, colour(x));
            // Reading the pixel back gives the colour the target format actually stored, so the
            // error is the wanted value minus what was kept.
            const TColor stored = D.GetPixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // Floyd–Steinberg weights: 7/16 to the right, 3/16 below left, 5/16 below and 1/16
                // below right. Integer division truncates, so err = 20 spreads 8, 3, 6 and 1, and
                // the remaining 2 is lost.
                const int err = work[c][size_t(x)] - channel(stored, c);
                work[c][size_t(x) + 1] = clamp(work[c][size_t(x) + 1] + 7 * err / 16);
                carry[c][size_t(x) - 1] = clamp(carry[c][size_t(x) - 1] + 3 * err / 16);
                carry[c][size_t(x)] = clamp(carry[c][size_t(x)] + 5 * err / 16);
                carry[c][size_t(x) + 1] = clamp(carry[c][size_t(x) + 1] + err / 16);
            }
        }
        D.SetPixel(w - 1, y, colour(w - 1));
    }
}

TEST(ImageFormat, ConversionsMatchThePixelByPixelDefinition) {
    // Each case gives the source and target formats, whether the palette is quantised, whether to
    // dither, and the image size.
    struct {
        TImageFormat Source, Target;
        bool Quantize, Dither;
        int W, H;
    } cases[] = {
        {ifTrueColor, ifColor256, true, true, 240, 180},   {ifTrueColor, ifColor256, true, false, 300, 240},
        {ifTrueColor, ifColor16, true, true, 57, 31},      {ifTrueColor, ifColor16, false, true, 57, 31},
        {ifTrueColor, ifBlackWhite, true, true, 41, 23},   {ifTrueColor, ifGray16, false, false, 300, 230},
        {ifColor256, ifGray256, false, true, 33, 20},      {ifTrueColor, ifColor256, false, true, 2, 5},
        {ifTrueColor, ifColor256, false, true, 1, 4},      {ifGray256, ifTrueColor, true, true, 19, 8},
        {ifColor16, ifColor256, true, false, 30, 30},
    };
    for (const auto& c : cases) {
        TDibGraphic source, fast, plain;
        // Wide true-colour sources get the smooth photo image; all other sources get random pixels
        // with the same seed.
        if (c.Source == ifTrueColor && c.W > 50)
            MakePhoto(source, c.W, c.H, 52);
        else
            MakeNoise(source, c.Source, c.W, c.H, 52);
        TImageFormatTransform convert;
        convert.TargetFormat = c.Target;
        convert.Quantize = c.Quantize;
        convert.Dither = c.Dither;
        convert.ApplyOnDest(source, fast);

        const TLogPalette* palette = nullptr;
        TLogPalette built{};
        // Only 16- and 256-colour targets get a palette of their own here; for any other target
        // the pointer stays null.
        if (c.Target == ifColor16 || c.Target == ifColor256) {
            const int colours = c.Target == ifColor16 ? 16 : 256;
            if (c.Quantize) {
                // The reference palette comes from the same optimiser with the same colour count.
                // Without quantising it is the target's default palette.
                int last = 255;
                BuildOptimizedPalette(source, built, colours, last, nullptr);
            } else {
                built = *DefaultPalette(c.Target);
            }
            palette = &built;
            // The transform must leave the palette it used in its Palette field.
            EXPECT_TRUE(convert.Palette == built) << "the palette used is left in Palette";
        }
        // The expected image keeps the source's resolution, so SameImage's resolution check
        // compares like with like.
        plain.NewImage(c.W, c.H, c.Target, palette, uint16_t(source.XDpi()), uint16_t(source.YDpi()));
        // A true-colour target is never dithered, so the grey-to-true-colour case with Dither set
        // expects a plain copy.
        if (c.Dither && c.Target != ifTrueColor)
            PlainDither(source, plain);
        else
            for (int y = 0; y < c.H; ++y)
                for (int x = 0; x < c.W; ++x)
                    plain.SetPixel(x, y, source.GetPixel(x, y));
        EXPECT_TRUE(SameImage(fast, plain)) << int(c.Source) << " to " << int(c.Target) << " q"
                                            << c.Quantize << " d" << c.Dither;
    }
}

// Apply on an image already in the target format must leave it unchanged and must fire no progress
// at all.
TEST(ImageFormat, ApplyToOwnFormatDoesNothing) {
    TDibGraphic g, before, dest;
    MakeNoise(g, ifColor256, 10, 10, 53);
    before.Assign(&g);
    TImageFormatTransform convert;
    convert.TargetFormat = ifColor256;
    TProgressLog log;
    log.Attach(convert);
    convert.Apply(g);
    EXPECT_TRUE(SameImage(g, before));
    EXPECT_TRUE(log.Percents.empty());
    // Through ApplyOnDest it still converts: here onto a palette made from the image.
    convert.ApplyOnDest(g, dest);
    EXPECT_EQ(dest.ImageFormat(), ifColor256);
    // The palette built from the image is not the one the noise image was made with.
    EXPECT_FALSE(dest.LogPalette == g.LogPalette);
}

// A caller palette of 256 entries with a 16-colour target: the result keeps only 16 entries, and
// every pixel's colour is the caller's entry at that pixel's index, so only the first 16 entries
// can appear.
TEST(ImageFormat, CallersPaletteIsUsedUpToWhatTheFormatHolds) {
    TDibGraphic source, dest;
    MakePhoto(source, 30, 20, 54);
    TImageFormatTransform convert;
    convert.TargetFormat = ifColor16;
    convert.Quantize = false;
    convert.Palette = *DefaultPalette(ifColor256); // 256 entries for a 4-bit image
    convert.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.LogPalette.palNumEntries, 16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(dest.GetPixel(x, y),
                      PaletteEntryColor(convert.Palette.palPalEntry[dest.GetPixelIndex(x, y)]));
}

} // namespace
