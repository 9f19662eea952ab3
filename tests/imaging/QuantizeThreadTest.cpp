/*
 * Tests background palette building for true-colour graphics. Drawing, or calling
 * StartQuantizeThread, runs a builder whose result is handed back through posted work, and the
 * tests pump that work with platform::ProcessMessages. They check that the delivered palette
 * equals a synchronous BuildOptimizedPalette, that results for a replaced or freed graphic change
 * nothing, and that StopPaletteBuilders finishes running builders while later ones still deliver.
 * The fixture overrides the screen metrics before each test and resets them after.
 */
#include "ReferencePalette.h"

#include "imaging/Canvas.h"
#include "imaging/DibGraphic.h"
#include "imaging/OptimizedPalette.h"
#include "imaging/QuantizeThread.h"
#include "platform/ScreenMetrics.h"
#include "platform/UiHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>
#include <thread>

namespace {

// Delivers posted work until Done() or five seconds pass.
template <typename F> bool PumpUntil(F Done) {
    // The deadline turns a builder that never reports into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Posted hand-overs run only here, on the test thread. The short sleep keeps the loop from
        // spinning.
        platform::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class QuantizeThread : public ::testing::Test {
protected:
    void SetUp() override { platform::OverrideScreenMetrics(96, true); }
    void TearDown() override {
        platform::ResetScreenMetrics();
        // Let builders still running finish their hand-over.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Delivers hand-overs left by builders before the next test begins.
        platform::ProcessMessages();
    }
};

TEST_F(QuantizeThread, DrawOnAPaletteDisplayBuildsTheDisplayPaletteOnce) {
    TDibGraphic g;
    PaintPhotoLike(g, 64, 48, 3);
    TDibGraphic target;
    target.NewImage(64, 48, ifTrueColor, nullptr, 96, 96);
    int changes = 0;
    g.OnChange = [&](TObject*) { ++changes; };
    // No palette exists before the first draw.
    EXPECT_EQ(g.GetPaletteHandle(), nullptr);
    g.Draw(target.Canvas(), {0, 0, 64, 48});
    // OnChange fires when the built palette has been handed over.
    ASSERT_TRUE(PumpUntil([&] { return changes > 0; }));
    ASSERT_NE(g.GetPaletteHandle(), nullptr);
    TLogPalette expected;
    int last = 255;
    // The reference palette is built synchronously with 256 colours and a starting progress of
    // 255, and both LogPalette and the palette handle must equal it.
    BuildOptimizedPalette(g, expected, 256, last, nullptr);
    EXPECT_EQ(g.LogPalette, expected);
    EXPECT_EQ(*g.GetPaletteHandle(), expected);
    // A second draw after the palette exists must not start another build, so the change count
    // stays at 1.
    g.Draw(target.Canvas(), {0, 0, 64, 48});
    platform::ProcessMessages();
    EXPECT_EQ(changes, 1) << "started at most once per graphic";
}

TEST_F(QuantizeThread, ResultForAReplacedImageIsDropped) {
    TDibGraphic g;
    PaintPhotoLike(g, 200, 150, 4);
    TDibGraphic target;
    target.NewImage(10, 10, ifTrueColor, nullptr, 96, 96);
    int changes = 0;
    g.OnChange = [&](TObject*) { ++changes; };
    g.Draw(target.Canvas(), {0, 0, 10, 10});
    // Replacing the image while the builder runs makes its result stale. No change is reported and
    // no palette is set.
    g.NewImage(3, 3, ifTrueColor, nullptr, 96, 96); // while the builder works
    // 300 ms gives the builder time to finish and post its hand-over before it is pumped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::ProcessMessages();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(g.GetPaletteHandle(), nullptr);
    EXPECT_EQ(g.LogPalette.palNumEntries, 0);
}

TEST_F(QuantizeThread, GraphicFreedWhileBuildingIsNotTouched) {
    TDibGraphic target;
    target.NewImage(10, 10, ifTrueColor, nullptr, 96, 96);
    for (int i = 0; i < 5; ++i) {
        auto g = std::make_unique<TDibGraphic>();
        PaintPhotoLike(*g, 120, 90, 5 + i);
        g->Draw(target.Canvas(), {0, 0, 10, 10});
        // The graphic is destroyed straight after its builder starts, so each hand-over later
        // finds its graphic gone.
        g.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::ProcessMessages(); // runs the hand-overs of freed graphics: must do nothing
    SUCCEED();
}

// Stopping ends every running builder and joins it, so none is left when it returns
// (the same runs at exit); a builder started afterwards still delivers its palette.
TEST_F(QuantizeThread, StoppingJoinsEveryBuilderAndLaterOnesStillRun) {
    std::vector<std::unique_ptr<TDibGraphic>> graphics;
    std::vector<std::shared_ptr<TPaletteBuildSlot>> slots;
    for (int i = 0; i < 4; ++i) {
        graphics.push_back(std::make_unique<TDibGraphic>());
        // The 400 x 300 images keep the builders busy, so StopPaletteBuilders meets them while
        // they are still running.
        PaintPhotoLike(*graphics.back(), 400, 300, 10 + i);
        slots.push_back(StartQuantizeThread(*graphics.back()));
    }
    StopPaletteBuilders();
    for (const auto& slot : slots) {
        // Finished is read under the slot's mutex, the same way the builder sets it.
        std::lock_guard lock(slot->Mutex);
        EXPECT_TRUE(slot->Finished);
    }
    // Each slot is detached before the pending hand-overs are pumped.
    for (const auto& slot : slots)
        DetachPaletteBuild(*slot);
    platform::ProcessMessages();

    TDibGraphic later;
    PaintPhotoLike(later, 64, 48, 3);
    const auto slot = StartQuantizeThread(later);
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard lock(slot->Mutex);
        return slot->Finished;
    }));
    TLogPalette palette;
    // Collecting with the graphic's current generation reports pbReady, because the image has not
    // changed since the start.
    EXPECT_EQ(CollectPaletteBuild(*slot, later.ImageGeneration(), palette), pbReady);
    DetachPaletteBuild(*slot);
}

} // namespace
