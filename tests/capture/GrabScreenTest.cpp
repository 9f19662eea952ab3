/*
 * Checks screen capture against a fake IScreen that sets every grabbed pixel from its own screen
 * coordinates, so each returned QImage shows which area was read and in which row order. The tests
 * cover rectangle grabs, empty rectangles that never reach the screen, grab failures and oversized
 * requests that raise, the whole primary screen, and the TForm3 picker overlay with its hand
 * cursor image.
 */
#include "capture/GrabScreen.h"
#include "capture/PickerForm.h"
#include "imaging/Exceptions.h"
#include "platform/Screen.h"

#include <QCursor>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A screen whose pixel (x, y) is blue x, green y, red 7; records the last grab.
class TPatternScreen : public platform::IScreen {
public:
    // Setting Fail makes Grab report failure. Grabs counts every call, failed ones included, so a
    // test can prove that no grab happened.
    bool Fail = false;
    int Grabs = 0;
    bool Grab(int X, int Y, int Width, int Height, uint8_t* Dest, size_t Stride) override {
        ++Grabs;
        if (Fail)
            return false;
        for (int row = 0; row < Height; ++row)
            for (int col = 0; col < Width; ++col) {
                // Dest rows lie Stride bytes apart with 3 bytes per pixel, which are blue, green
                // and red in the order the qRgb checks read them. The coordinates wrap at 256
                // through uint8_t.
                uint8_t* p = Dest + size_t(row) * Stride + size_t(col) * 3;
                p[0] = uint8_t(X + col);
                p[1] = uint8_t(Y + row);
                p[2] = 7;
            }
        return true;
    }
    // The fake has no pointer and no windows, so both queries report failure.
    bool PointerPosition(int&, int&) override { return false; }
    bool WindowRectAt(int, int, platform::TScreenRect&) override { return false; }
};

TEST(GrabScreen, RectangleComesBackTopDownAtItsSize) {
    TPatternScreen screen;
    // The rectangle is Left, Top, Right, Bottom, so {10, 20, 15, 23} gives 5 × 3. Image (0, 0)
    // comes from screen (10, 20), giving qRgb(7, 20, 10), and (4, 2) comes from (14, 22); this
    // shows row 0 is the top.
    const QImage image = GrabScreenRect(screen, {10, 20, 15, 23});
    ASSERT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(7, 20, 10));
    EXPECT_EQ(image.pixel(4, 2), qRgb(7, 22, 14));
}

TEST(GrabScreen, EmptyRectangleGivesAnEmptyImage) {
    TPatternScreen screen;
    // A zero-sized rectangle, a zero width (Left = Right = 5) and a reversed one (Right 4 < Left
    // 10) each give a null image.
    for (platform::TScreenRect rect : {platform::TScreenRect{0, 0, 0, 0},
                                       platform::TScreenRect{5, 5, 5, 9},
                                       platform::TScreenRect{10, 10, 4, 20}})
        EXPECT_TRUE(GrabScreenRect(screen, rect).isNull());
    EXPECT_EQ(screen.Grabs, 0);
}

TEST(GrabScreen, FailuresRaise) {
    TPatternScreen screen;
    screen.Fail = true;
    EXPECT_THROW(GrabScreenRect(screen, {0, 0, 4, 4}), Exception);
    screen.Fail = false;
    // Grab would succeed here, but a 100000 × 100000 request raises EOutOfResources.
    EXPECT_THROW(GrabScreenRect(screen, {0, 0, 100000, 100000}), EOutOfResources);
}

TEST(GrabScreen, WholeScreenIsThePrimaryFromTheOrigin) {
    TPatternScreen screen;
    // The primary's Right and Bottom are taken as the image size, and pixel (0, 0) holding qRgb(7,
    // 0, 0) shows the grab starts at screen (0, 0).
    const platform::TScreenRect primary = PrimaryScreenRect();
    ASSERT_GT(primary.Right, 0);
    const QImage image = GrabScreen(screen);
    EXPECT_EQ(image.size(), QSize(primary.Right, primary.Bottom));
    EXPECT_EQ(image.pixel(0, 0), qRgb(7, 0, 0));
}

TEST(Picker, OverlayCoversThePrimaryScreenWithItsSnapshotAndTheHand) {
    TPatternScreen screen;
    // The overlay takes its snapshot from the screen passed in when it is built.
    TForm3 overlay(screen);
    const platform::TScreenRect primary = PrimaryScreenRect();
    EXPECT_EQ(overlay.windowTitle(), "Form3");
    EXPECT_EQ(overlay.geometry(), QRect(0, 0, primary.Right, primary.Bottom));
    EXPECT_EQ(overlay.Snapshot().size(), QSize(primary.Right, primary.Bottom));
    // The overlay's cursor has its hot spot at the top-left corner, where the hand image puts the
    // finger tip.
    EXPECT_EQ(overlay.cursor().hotSpot(), QPoint(0, 0));

    const QImage hand = PickerCursorImage();
    ASSERT_EQ(hand.size(), QSize(32, 32));
    EXPECT_EQ(hand.pixel(0, 0), qRgb(0, 0, 0)); // the finger tip is the hot spot
    // The top-right and bottom-left corners of the hand are fully transparent.
    EXPECT_EQ(qAlpha(hand.pixel(31, 0)), 0);
    EXPECT_EQ(qAlpha(hand.pixel(0, 31)), 0);
    // Black and white only, with transparency around.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = hand.pixel(x, y);
            if (qAlpha(p) != 0) {
                EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
            }
        }
}

} // namespace
