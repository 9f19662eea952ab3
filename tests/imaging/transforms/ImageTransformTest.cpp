/*
 * Covers the base transform's shared behaviour: the error raised by the base class, in-place Apply
 * keeping the frame list and frame delay, ApplyOnDest with the same image as source and
 * destination, and the progress percentages that rotation, a threaded gamma, a convolution and
 * format conversion fire. The second half checks two TransformSupport helpers: RoundHalfEven
 * against the C library rounding, and RunRowBands passing an exception from its helper thread back
 * to the caller. Progress is captured by attaching a TProgressLog before applying.
 */
#include "TransformTestImages.h"

#include "imaging/Exceptions.h"
#include "imaging/transforms/Transforms.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

namespace {

TEST(ImageTransform, BaseApplyOnDestNamesTheClass) {
    TImageTransform base;
    TDibGraphic source, dest;
    MakeNoise(source, ifGray256, 4, 4, 1);
    try {
        base.ApplyOnDest(source, dest);
        FAIL() << "no error";
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TImageTransform class");
    }
    // Apply on the base class throws the same error type.
    EXPECT_THROW(base.Apply(source), ELumivorError);
}

TEST(ImageTransform, ApplyInPlaceKeepsFramesAndFrameDelay) {
    TDibGraphic g;
    MakeNoise(g, ifTrueColor, 5, 3, 2);
    auto page = std::make_unique<TDibGraphic>();
    MakeNoise(*page, ifGray256, 2, 2, 3);
    g.AddFrame(std::move(page));
    g.FrameDelay = 500;

    TRotateTransform rotate;
    // A quarter turn swaps the sides, so 5 x 3 becomes 3 x 5, while the extra frame and the 500
    // delay survive.
    rotate.Apply(g);
    EXPECT_EQ(g.Width(), 3);
    EXPECT_EQ(g.Height(), 5);
    EXPECT_EQ(g.FrameCount(), 1);
    EXPECT_EQ(g.FrameDelay, 500);
}

TEST(ImageTransform, ApplyOnDestWithItselfWorksInPlace) {
    TDibGraphic g, expected;
    MakeNoise(g, ifColor256, 7, 4, 4);
    TFlipHorizontalTransform flip;
    flip.ApplyOnDest(g, expected);
    // The same image is passed as source and destination; the result must equal flipping into a
    // separate image.
    flip.ApplyOnDest(g, g);
    EXPECT_TRUE(SameImage(g, expected));
}

// FireProgress sees rows 0..9 over 9: 0, 11, 22, ... 100, each once.
const std::vector<int> kTenRows = {0, 11, 22, 33, 44, 55, 66, 77, 88, 100};

TEST(TransformProgress, QuarterTurnReportsEverySourceRow) {
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 6, 10, 5);
    TRotateTransform rotate;
    TProgressLog log;
    log.Attach(rotate);
    rotate.ApplyOnDest(source, dest);
    // Progress follows the 10 source rows, not the 6 rows of the rotated result.
    EXPECT_EQ(log.Percents, kTenRows);
}

TEST(TransformProgress, ThreadedRowsReportInOrder) {
    // Large enough for two threads: 101 rows give every percentage once.
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 1000, 101, 6);
    std::vector<int> all;
    for (int i = 0; i <= 100; ++i)
        all.push_back(i);
    TGammaTransform gamma;
    gamma.SetGamma(2.2);
    TProgressLog log;
    log.Attach(gamma);
    gamma.ApplyOnDest(source, dest);
    // Each percentage must arrive once and in order, even though two threads work on bands of
    // rows.
    EXPECT_EQ(log.Percents, all);
}

// Sharpening reports only rows 1 to 10 of 12. That is ten rows reported as 0..9 over 9, so it
// gives the same list as the rotation.
TEST(TransformProgress, ConvolutionReportsInnerRows) {
    TDibGraphic source, dest;
    MakeNoise(source, ifTrueColor, 5, 12, 7);
    TSharpenTransform sharpen;
    TProgressLog log;
    log.Attach(sharpen);
    sharpen.ApplyOnDest(source, dest);
    EXPECT_EQ(log.Percents, kTenRows);
}

TEST(TransformProgress, QuantiseAndDitherSplitTheRange) {
    TDibGraphic source, dest;
    MakePhoto(source, 200, 150, 8);
    TImageFormatTransform convert;
    convert.TargetFormat = ifColor256;
    TProgressLog log;
    log.Attach(convert);
    convert.ApplyOnDest(source, dest);
    EXPECT_TRUE(log.RisesOnceTo100());
    // The palette build reports the first half, the diffusion starts at the middle.
    EXPECT_TRUE(std::count_if(log.Percents.begin(), log.Percents.end(),
                              [](int p) { return p > 0 && p < 50; }) > 10);
}

} // namespace

#include "imaging/transforms/TransformSupport.h"

namespace {

TEST(TransformSupport, RoundingIsHalfToEvenLikeTheLibrary) {
    // The values include exact halves, values just off a half, large doubles that still have a
    // fractional half or odd integer, a huge value and a negative quarter. Each is also tested
    // after conversion to float.
    const double values[] = {0.5,   1.5,        2.5,          -0.5,       -1.5,     -2.5,  22.5,
                             254.5, 0.49999999, 0.5000000001, 1e15 + 0.5, 3e15 + 1, 1e300, -7.25};
    for (double v : values) {
        EXPECT_EQ(RoundHalfEven(v), std::nearbyint(v)) << v;
        const float f = float(v);
        EXPECT_EQ(RoundHalfEven(f), std::nearbyintf(f)) << f;
    }
    // Eighths are exact in float, so the 4801 steps from -300 to 300 never drift off the grid.
    for (float f = -300.0f; f <= 300.0f; f += 0.125f)
        ASSERT_EQ(RoundHalfEven(f), std::nearbyintf(f)) << f;
    // These fixed answers pin rounding half to even even if nearbyint would follow some other
    // rounding mode.
    EXPECT_EQ(RoundHalfEven(22.5), 22.0);
    EXPECT_EQ(RoundHalfEven(17.5f), 18.0f);
}

// The helper thread's failure (here its every band runs out of memory) reaches the
// caller instead of ending the process; the calling thread holds its first band until
// the helper has failed, so the helper is sure to take one.
TEST(TransformSupport, AFailureOnTheHelperThreadIsRaisedToTheCaller) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: no helper thread";
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helperFailed{false};
    std::atomic<int> bandsDone{0};
    // The band arguments are ignored. A call on any other thread fails at once, while a call on
    // the caller's thread waits until such a failure has happened.
    auto body = [&](int, int) {
        if (std::this_thread::get_id() != caller) {
            helperFailed = true;
            throw std::bad_alloc();
        }
        while (!helperFailed)
            std::this_thread::yield();
        ++bandsDone;
    };
    // The bad_alloc must reach the caller with its type unchanged.
    EXPECT_THROW(RunRowBands(64, 4096, body, {}, 1), std::bad_alloc);
    // At least one call ran on the helper and threw, so the caller finishes fewer than 64.
    EXPECT_LT(bandsDone.load(), 64);
}

} // namespace
