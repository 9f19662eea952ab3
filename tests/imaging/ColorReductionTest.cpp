/*
 * Checks how colours are matched to palette entries and how optimized palettes are built.
 * TRgbToPaletteConverter is compared with NearestPaletteIndex on ties, on cache slots that two
 * colours share, and on a palette edited after its answers were cached. BuildOptimizedPalette is
 * checked for its occurrence threshold, the order of its entries, its first pick, its progress
 * reports and its agreement with ReferenceOptimizedPalette. DistinctColours builds images whose
 * colour counts and repeat counts are known, so the threshold outcome can be predicted.
 */
#include "ReferencePalette.h"

#include "imaging/DibGraphic.h"
#include "imaging/LvMisc.h"
#include "imaging/OptimizedPalette.h"
#include "imaging/RgbToPaletteConverter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(RgbToPaletteConverter, NearestEntryWithFirstWinningTies) {
    TLogPalette p{};
    p.palNumEntries = 3;
    p.palPalEntry[0] = {0, 0, 0, 0};
    p.palPalEntry[1] = {100, 0, 0, 0};
    // Entries 1 and 2 are identical, so an exact match for red 100 has two candidates and the
    // lower index must win.
    p.palPalEntry[2] = {100, 0, 0, 0};
    TRgbToPaletteConverter c(p);
    EXPECT_EQ(c.RgbToIndex(0x640000), 1) << "exact match, first of equal entries";
    // Red 0x32 is 50, which is 50 from entry 0 and 50 from entry 1, so the tie goes to index 0.
    EXPECT_EQ(c.RgbToIndex(0x320000), 0) << "halfway: the lower index";
    // Red 51 is 51 from entry 0 but only 49 from entry 1.
    EXPECT_EQ(c.RgbToIndex(0x330000), 1);
    TLogPalette none{};
    TRgbToPaletteConverter empty(none);
    // A palette with zero entries still yields index 0 rather than failing.
    EXPECT_EQ(empty.RgbToIndex(0x123456), 0);
}

TEST(RgbToPaletteConverter, CacheSlotsAreSharedButAnswersStayRight) {
    const TLogPalette& vga = *DefaultPalette(ifColor256);
    TRgbToPaletteConverter c(vga);
    const TColor a = 0x102030, b = a + 1020; // same slot
    // Alternating the two colours over three rounds means each lookup may find the slot holding
    // the other colour, which must be looked up again rather than answered from that colour's
    // entry.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(c.RgbToIndex(a), NearestPaletteIndex(vga, a));
        EXPECT_EQ(c.RgbToIndex(b), NearestPaletteIndex(vga, b));
    }
}

TEST(RgbToPaletteConverter, CacheKeepsIndicesAfterThePaletteChangesInPlace) {
    TLogPalette p{};
    p.palNumEntries = 2;
    p.palPalEntry[1] = {255, 255, 255, 0};
    TRgbToPaletteConverter c(p);
    // Entry 0 is value-initialised to black, so 0xF0F0F0 is nearer white at index 1.
    EXPECT_EQ(c.RgbToIndex(0xF0F0F0), 1);
    // Editing the palette in place does not invalidate answers the converter has already cached.
    p.palPalEntry[0] = {240, 240, 240, 0};
    EXPECT_EQ(c.RgbToIndex(0xF0F0F0), 1) << "cached";
    EXPECT_EQ(c.RgbToIndex(0xF0F0F1), 0) << "looked up in the live palette";
}

// Paints Count distinct 15-bit colours, each Repeat times.
TDibGraphic& DistinctColours(TDibGraphic& g, int Count, int Repeat) {
    // Colour i spreads its 15 bits as red (bits 0 to 4), green (bits 5 to 9) and blue (bits 10 to
    // 14), each scaled by 8. Its Repeat copies sit side by side in one row.
    g.NewImage(Count * Repeat, 1, ifTrueColor, nullptr, 96, 96);
    for (int i = 0; i < Count; ++i)
        for (int r = 0; r < Repeat; ++r)
            g.SetPixel(i * Repeat + r, 0, RGBToColor((i & 31) * 8, ((i >> 5) & 31) * 8, ((i >> 10) & 31) * 8));
    return g;
}

TEST(BuildOptimizedPalette, ThresholdKeepsRareColoursOut) {
    // 1000 distinct colours: threshold 2, so a colour needs 3 occurrences.
    TDibGraphic g;
    g.NewImage(1000 + 3, 1, ifTrueColor, nullptr, 96, 96);
    for (int i = 0; i < 1000; ++i)
        g.SetPixel(i, 0, RGBToColor((i & 31) * 8, ((i >> 5) & 31) * 8, 0));
    g.SetPixel(1000, 0, RGBToColor(8, 0, 0)); // colour 1 now occurs 3 times
    g.SetPixel(1001, 0, RGBToColor(8, 0, 0));
    g.SetPixel(1002, 0, RGBToColor(16, 0, 0)); // colour 2 occurs twice: not enough
    TLogPalette p;
    int last = 255;
    BuildOptimizedPalette(g, p, 256, last, nullptr);
    // The palette is always padded to the 256 requested entries, even though only one colour
    // passes the threshold.
    EXPECT_EQ(p.palNumEntries, 256);
    EXPECT_EQ(p.palVersion, 0x300);
    EXPECT_EQ(PaletteEntryColor(p.palPalEntry[0]), 0x080000u);
    EXPECT_EQ(PaletteEntryColor(p.palPalEntry[1]), 0u) << "the rest stays black";
}

TEST(BuildOptimizedPalette, FewCandidatesComeInKeyOrder) {
    TDibGraphic g;
    DistinctColours(g, 40, 5);
    TLogPalette p;
    int last = 255;
    // Forty colours with 5 occurrences each are fewer than the 64 requested, so every one is taken
    // without selection.
    BuildOptimizedPalette(g, p, 64, last, nullptr);
    EXPECT_EQ(p.palNumEntries, 64);
    // Key order: blue is the most significant part of the key, red the least.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(PaletteEntryColor(p.palPalEntry[i]), RGBToColor((i & 31) * 8, ((i >> 5) & 31) * 8, 0));
}

TEST(BuildOptimizedPalette, SelectionStartsNearestToWhiteAndReportsProgress) {
    TDibGraphic g;
    // 3000 candidates for 16 entries forces the selection path, and 11 occurrences clear the
    // threshold.
    DistinctColours(g, 3000, 11); // threshold 10
    std::vector<int> percents;
    TLogPalette p;
    int last = 255;
    BuildOptimizedPalette(g, p, 16, last, [&](TObject* sender, uint8_t percent) {
        EXPECT_EQ(sender, nullptr);
        percents.push_back(percent);
    });
    // The colour with the largest components among those painted.
    TColor whitest = 0;
    int best = INT32_MAX;
    for (int i = 0; i < 3000; ++i) {
        const int r = (i & 31) * 8, gr = ((i >> 5) & 31) * 8, b = ((i >> 10) & 31) * 8;
        const int d = (255 - r) * (255 - r) + (255 - gr) * (255 - gr) + (255 - b) * (255 - b);
        // Strict less-than keeps the first colour of any tie, in paint order.
        if (d < best) {
            best = d;
            whitest = RGBToColor(r, gr, b);
        }
    }
    EXPECT_EQ(PaletteEntryColor(p.palPalEntry[0]), whitest);
    // One report per selected entry, each floor(i * 100 / 16): for example i = 3 gives 18.75,
    // which becomes 18.
    const std::vector<int> expected = {0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93};
    EXPECT_EQ(percents, expected);
    // The in/out argument ends at the last percent reported.
    EXPECT_EQ(last, 93);
}

TEST(BuildOptimizedPalette, SameColoursAsThePlainDefinition) {
    std::mt19937 random(11);
    // Round 0 is 60000 random 24-bit pixels, and rounds 1 and 2 are photo-like images with seeds
    // 101 and 102. Each is checked at 256 and at 17 colours.
    for (int round = 0; round < 3; ++round) {
        TDibGraphic g;
        if (round == 0) {
            g.NewImage(300, 200, ifTrueColor, nullptr, 96, 96);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    g.SetPixel(x, y, random() & 0xFFFFFF);
        } else {
            PaintPhotoLike(g, 320, 240, 100 + round);
        }
        for (int colours : {256, 17}) {
            TLogPalette fast, plain;
            int last = 255;
            BuildOptimizedPalette(g, fast, colours, last, nullptr);
            ReferenceOptimizedPalette(g, plain, colours);
            EXPECT_EQ(fast, plain) << "round " << round << ", " << colours << " colours";
        }
    }
}

TEST(BuildOptimizedPalette, ReadsPaletteImagesThroughTheirColours) {
    TDibGraphic g;
    g.NewImage(64, 64, ifColor256, nullptr, 96, 96);
    // Index (x / 4) * 16 + y / 4 gives each of the 256 indices a 4 x 4 block, so every palette
    // colour occurs 16 times.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            g.SetPixelIndex(x, y, (x / 4) * 16 + y / 4);
    TLogPalette fast, plain;
    int last = 255;
    BuildOptimizedPalette(g, fast, 32, last, nullptr);
    ReferenceOptimizedPalette(g, plain, 32);
    EXPECT_EQ(fast, plain);
}

TEST(BuildOptimizedPalette, EmptyImageGivesABlackPalette) {
    TDibGraphic g;
    TLogPalette p;
    int last = 255;
    // A request for 300 colours on an empty graphic still gives 256 entries, and entry 5 is
    // sampled as black.
    BuildOptimizedPalette(g, p, 300, last, nullptr);
    EXPECT_EQ(p.palNumEntries, 256);
    EXPECT_EQ(PaletteEntryColor(p.palPalEntry[5]), 0u);
}

} // namespace
