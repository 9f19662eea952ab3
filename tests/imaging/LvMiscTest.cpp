/*
 * Exercises the LvMisc helpers: progress callbacks that fire only when the percent changes,
 * checked truncation with ceiling and floor, rectangle, flag and rounding helpers, the nesting
 * busy cursor seen through a platform hook, temporary-file naming under TMPDIR, and pattern-based
 * date formatting.
 */
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "platform/UiHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

TEST(FireProgress, FiresOnlyWhenThePercentChanges) {
    std::vector<int> fired;
    TLumivorProgressEvent event = [&](TObject*, uint8_t p) { fired.push_back(p); };
    // 255 is never a real percent, so the first call always fires.
    int previous = 255;
    for (int row = 0; row <= 9; ++row)
        previous = FireProgress(nullptr, row, 0, previous, 9, event);
    EXPECT_EQ(fired, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));

    fired.clear();
    previous = 255;
    for (int i = 0; i < 3; ++i)
        previous = FireProgress(nullptr, i, 5, previous, 5, event);
    EXPECT_EQ(fired, (std::vector<int>{0})) << "Min = Max fires 0 once";

    fired.clear();
    // Row 50 of a 0 to 10 range is clamped to 100, and row -5 is clamped to 0.
    EXPECT_EQ(FireProgress(nullptr, 50, 0, 255, 10, event), 100) << "clamped";
    EXPECT_EQ(FireProgress(nullptr, -5, 0, 255, 10, event), 0);
    // With no event the result is 0, even though row 5 of 10 would be 50 percent.
    EXPECT_EQ(FireProgress(nullptr, 5, 0, 255, 10, nullptr), 0) << "no event, no work";
}

TEST(LvMisc, TruncationCeilingFloor) {
    EXPECT_EQ(SafeTrunc(2.9), 2);
    // Truncation goes toward zero, while Ceiling(-2.1) rounds up to -2 and Floor(-2.1) rounds down
    // to -3.
    EXPECT_EQ(SafeTrunc(-2.9), -2);
    EXPECT_EQ(Ceiling(2.1), 3);
    EXPECT_EQ(Ceiling(-2.1), -2);
    EXPECT_EQ(Ceiling(2.0), 2);
    EXPECT_EQ(Floor(-2.1), -3);
    EXPECT_EQ(Floor(2.9), 2);
    // NaN, infinity and a value far outside the int range all throw the same Exception message.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        try {
            SafeTrunc(bad);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "LvMisc unit: Error in SafeTrunc.");
        }
    }
}

TEST(LvMisc, SmallHelpers) {
    // Width and height count both edges: 5 - 2 + 1 = 4 and 9 - 3 + 1 = 7.
    EXPECT_EQ(RectWidth(TRect{2, 3, 5, 9}), 4);
    EXPECT_EQ(RectHeight(TRect{2, 3, 5, 9}), 7);
    // FlagTest is true only when every bit of the second argument is set in the first. 0b1010
    // lacks bit 2 of 0b0110.
    EXPECT_TRUE(FlagTest(0b1110, 0b0110));
    EXPECT_FALSE(FlagTest(0b1010, 0b0110));
    EXPECT_NEAR(Power(2.0, 10.0), 1024.0, 1e-9);
    EXPECT_DOUBLE_EQ(RoundTo(1.23456, 3), 1.235);
    EXPECT_EQ(Clamp(12, 0, 10), 10);
    // An empty path becomes the root separator.
    EXPECT_EQ(IncludeTrailingSeparator(""), "/");
    EXPECT_EQ(IncludeTrailingSeparator("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingSeparator("/tmp/"), "/tmp/");
}

TEST(LvMisc, BusyCursorNests) {
    std::vector<bool> shown;
    // The hook records each change of the shown state. Nested Begin calls show the cursor once,
    // and it is hidden only when the last End brings the count back to zero.
    platform::SetBusyCursorHook([&](bool busy) { shown.push_back(busy); });
    BeginBusyCursor();
    BeginBusyCursor();
    EndBusyCursor();
    EXPECT_EQ(shown, (std::vector<bool>{true}));
    EndBusyCursor();
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    // Clearing the hook stops later tests from calling into this test's destroyed vector.
    platform::SetBusyCursorHook(nullptr);
}

TEST(LvMisc, CreateTempFileTakesTheFirstFreeName) {
    char folder[] = "/tmp/lvmiscXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // CreateTempFile builds its names inside TMPDIR, so pointing TMPDIR at a fresh folder makes
    // the expected names exact.
    setenv("TMPDIR", folder, 1);
    const std::string first = CreateTempFile("pic", "tif");
    EXPECT_EQ(first, std::string(folder) + "/pic0.tif");
    // Creating pic0.tif takes that name, so the next call moves on to number 1. The extension is
    // accepted with or without its dot.
    std::fclose(std::fopen(first.c_str(), "w"));
    EXPECT_EQ(CreateTempFile("pic", ".tif"), std::string(folder) + "/pic1.tif");
    // A different prefix starts again at 0, and an empty extension adds no dot.
    EXPECT_EQ(CreateTempFile("x", ""), std::string(folder) + "/x0");
    std::remove(first.c_str());
    rmdir(folder);
    unsetenv("TMPDIR");
}

TEST(LvMisc, FormatDateTimeWithAPattern) {
    std::tm parts{};
    // tm_mon counts from 0, so 2 is March. tm_isdst = -1 lets mktime choose daylight saving, so
    // the local time formats back unchanged.
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 4;
    parts.tm_hour = 7;
    parts.tm_min = 8;
    parts.tm_sec = 9;
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    EXPECT_EQ(FormatDateTime("yyyy:mm:dd hh:nn:ss", t), "2026:03:04 07:08:09");
    // Single letters drop zero padding, yy gives two year digits, and text in quotes is copied
    // literally.
    EXPECT_EQ(FormatDateTime("d/m/yy \"at\" h", t), "4/3/26 at 7");
}

} // namespace
