#include "recorder/RecordVideo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace recorder;

// Frame positions follow the clock: passes slower than the period skip indexes, a period
// over one second counts passes, and the same index twice is dropped by the caller.
TEST(FrameIndex, FollowsTheClock) {
    struct TCase {
        int32_t Period;
        uint32_t PassMs; // time each loop pass takes
        std::vector<int64_t> Expected;
    } cases[] = {
        {33, 70, {0, 2, 4, 6, 8, 10}},
        {100, 100, {0, 1, 2, 3, 4, 5}},
        {100, 40, {0, 0, 0, 1, 1, 2}},
        {2000, 5000, {0, 1, 2, 3, 4, 5}},
        {2000, 10, {0, 1, 2, 3, 4, 5}},
        {0, 3, {0, 3, 6, 9, 12, 15}}, // a period below 1 ms counts as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Period << " ms, passes of " << c.PassMs);
        std::vector<int64_t> got;
        int64_t index = 0;
        for (int pass = 0; pass < 6; ++pass) {
            index = NextFrameIndex(pass == 0, index, uint32_t(pass) * c.PassMs, c.Period);
            got.push_back(index);
        }
        EXPECT_EQ(got, c.Expected);
    }
    // The clock wraps at 32 bits; differences stay right and the index stays positive.
    EXPECT_EQ(FrameIndexFor(0xffffffffu, 1000), 4294967);
}

// The wait lasts until the next index begins, so slow passes do not push later frames back.
TEST(PaceFrame, WaitsUntilTheNextIndex) {
    struct TCase {
        int64_t Index;
        uint32_t Spent;
        int32_t Period;
        int32_t Expected;
    } cases[] = {
        {0, 0, 33, 33},   {0, 10, 33, 23},    {4, 140, 33, 25},      {4, 170, 33, 0},
        {2, 500, 100, 0}, {0, 0, 2000, 2000}, {7, 9999, 2000, 2000}, {0, 5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaitBeforeNextFrame(c.Index, c.Spent, c.Period), c.Expected)
            << c.Index << " " << c.Spent << " " << c.Period;
}

TEST(PaceFrame, SleepsInSlicesAndStopsEarly) {
    struct TCase {
        int32_t Period;
        int StopAfterSlices; // -1: never
        std::vector<int> Expected;
    } cases[] = {
        {33, -1, {33}}, {120, -1, {50, 50, 20}}, {100, -1, {50, 50}},
        {170, 1, {50}}, {120, 2, {50, 50}}, // stopped: no remainder
        {-5, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Period);
        std::atomic<int32_t> recording{1};
        std::vector<int> slices;
        PaceFrame(c.Period, recording, [&](int Ms) {
            slices.push_back(Ms);
            if (int(slices.size()) == c.StopAfterSlices)
                recording = 0;
        });
        EXPECT_EQ(slices, c.Expected);
    }
}
