#include "viewer/ControlResizer.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable rectangles in failure messages.
static void PrintTo(const TRect& R, std::ostream* Os) {
    *Os << "(" << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom << ")";
}

namespace {

using H = TControlResizer::THandlePosition;

struct TFired {
    TRect Old;
    TRect New;
};

// (L, T, W, H) as an event reports it.
TRect Bounds(int L, int T, int W, int Hgt) {
    return {L, T, L + W, T + Hgt};
}

TRect Bounds(const QWidget& W) {
    return Bounds(W.x(), W.y(), W.width(), W.height());
}

// The offscreen platform refuses window-level mouse grabs and says so at every resize;
// Qt still sends the drag to the grabbing handle, which is what the tests look at.
QtMessageHandler PreviousHandler = nullptr;
void QuietGrabWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (!Text.contains("does not support grabbing the mouse") && PreviousHandler)
        PreviousHandler(Type, Context, Text);
}

// A white window with a blue target at (100, 100, 50, 40) and a resizer attached to it,
// which puts the frame at (95, 95, 60, 50).
class ControlResizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreviousHandler = qInstallMessageHandler(QuietGrabWarnings);
        Window.resize(400, 300);
        Window.setAutoFillBackground(true);
        Window.setPalette(QPalette(Qt::white));
        Target = new QWidget(&Window);
        Target->setGeometry(100, 100, 50, 40);
        Target->setAutoFillBackground(true);
        Target->setPalette(QPalette(Qt::blue));
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));

        Resizer = new TControlResizer;
        Resizer->SetTargetControl(Target);
        Resizer->OnMoving = Recorder(Moving);
        Resizer->OnResizing = Recorder(Resizing);
        Resizer->OnMoved = Recorder(Moved);
        Resizer->OnResized = Recorder(Resized);
    }

    // A detached resizer has no parent to delete it.
    void TearDown() override {
        delete Resizer.data();
        qInstallMessageHandler(PreviousHandler);
    }

    TControlResizerEvent Recorder(std::vector<TFired>& Into) {
        return [this, &Into](TControlResizer* Sender, const TRect& Old, const TRect& New) {
            EXPECT_EQ(Sender, Resizer.data());
            Into.push_back({Old, New});
        };
    }

    void ClearEvents() {
        Moving.clear();
        Resizing.clear();
        Moved.clear();
        Resized.clear();
    }

    // Press at From, move through Path, release at the last point (From when Path is empty).
    static void Drag(QWidget* W, QPoint From, const std::vector<QPoint>& Path,
                     Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mousePress(W, Button, {}, From);
        for (QPoint P : Path)
            QTest::mouseMove(W, P);
        QTest::mouseRelease(W, Button, {}, Path.empty() ? From : Path.back());
    }

    QRgb PixelAt(int X, int Y) { return Window.grab().toImage().pixel(X, Y); }

    QWidget Window;
    QWidget* Target = nullptr;
    QPointer<TControlResizer> Resizer;
    std::vector<TFired> Moving, Resizing, Moved, Resized;
};

TEST(ControlResizerDefaults, FrameIs25By25AndHandlesWaitForTheFirstShow) {
    TControlResizer Resizer;
    EXPECT_EQ(Resizer.size(), QSize(25, 25));
    EXPECT_EQ(Resizer.HandleAt(H::hpNW), nullptr);
    EXPECT_TRUE(Resizer.Movable());
    EXPECT_TRUE(Resizer.Resizable());
    EXPECT_EQ(Resizer.BoxSize(), 5);
    EXPECT_EQ(Resizer.BoxColor(), 0x000000u);
    EXPECT_EQ(Resizer.LineSize(), 2);
    EXPECT_EQ(Resizer.MinWidth(), 8);
    EXPECT_EQ(Resizer.MinHeight(), 8);
    EXPECT_EQ(Resizer.TargetControl(), nullptr);
    EXPECT_EQ(Resizer.cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(ControlResizerTest, AttachingFramesTheTargetWithHandlesAroundTheBorder) {
    EXPECT_EQ(Resizer->parentWidget(), &Window);
    EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 60, 50));
    EXPECT_TRUE(Resizer->isVisible());
    EXPECT_EQ(Target->geometry(), QRect(100, 100, 50, 40));

    struct {
        H Handle;
        QPoint TopLeft;
        Qt::CursorShape Cursor;
    } const Cases[] = {
        {H::hpNW, {93, 93}, Qt::SizeFDiagCursor},   {H::hpN, {122, 93}, Qt::SizeVerCursor},
        {H::hpNE, {152, 93}, Qt::SizeBDiagCursor},  {H::hpE, {152, 117}, Qt::SizeHorCursor},
        {H::hpSE, {152, 142}, Qt::SizeFDiagCursor}, {H::hpS, {122, 142}, Qt::SizeVerCursor},
        {H::hpSW, {93, 142}, Qt::SizeBDiagCursor},  {H::hpW, {93, 117}, Qt::SizeHorCursor},
    };
    const QImage Shot = Window.grab().toImage();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Handle);
        QWidget* Handle = Resizer->HandleAt(C.Handle);
        ASSERT_NE(Handle, nullptr);
        EXPECT_EQ(Handle->parentWidget(), &Window);
        EXPECT_EQ(Handle->geometry(), QRect(C.TopLeft, QSize(5, 5)));
        EXPECT_TRUE(Handle->isVisible());
        EXPECT_EQ(Handle->cursor().shape(), C.Cursor);
        // Drawn black and above the frame, even where they overlap it.
        EXPECT_EQ(Shot.pixel(C.TopLeft + QPoint(4, 4)), qRgb(0, 0, 0));
        EXPECT_EQ(Window.childAt(C.TopLeft + QPoint(4, 4)), Handle);
    }
    // The frame itself is transparent: the target shows through the margin and the middle.
    EXPECT_EQ(Shot.pixel(97, 110), qRgb(255, 255, 255));
    EXPECT_EQ(Shot.pixel(110, 110), qRgb(0, 0, 255));
}

TEST_F(ControlResizerTest, BoxSizeAndBoxColorApplyToTheExistingHandles) {
    Resizer->SetBoxSize(7); // half is 3
    EXPECT_EQ(Resizer->HandleAt(H::hpNW)->geometry(), QRect(92, 92, 7, 7));
    EXPECT_EQ(Resizer->HandleAt(H::hpSE)->geometry(),
              QRect(95 + 60 + 3 - 7, 95 + 50 + 3 - 7, 7, 7));
    EXPECT_EQ(Resizer->HandleAt(H::hpE)->geometry(), QRect(151, 95 + (50 - 7) / 2, 7, 7));
    Resizer->SetBoxColor(0xFF0000);
    EXPECT_EQ(PixelAt(94, 94), qRgb(255, 0, 0));

    // Every change of the frame's bounds carries the handles along.
    Resizer->SetBounds(20, 30, 40, 20);
    EXPECT_EQ(Resizer->HandleAt(H::hpNW)->pos(), QPoint(17, 27));
    Resizer->move(50, 60);
    EXPECT_EQ(Resizer->HandleAt(H::hpS)->pos(), QPoint(50 + (40 - 7) / 2, 60 + 20 + 3 - 7));
}

TEST_F(ControlResizerTest, MovingTheFrameMovesAndFitsTheTargetAtTheRelease) {
    QTest::mousePress(Resizer, Qt::LeftButton, {}, {10, 10});
    EXPECT_TRUE(Resizer->Moving());
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(Resizer->HandleAt(i)->isVisible());
    QTest::mouseMove(Resizer, {25, 20});
    QTest::mouseMove(Resizer, {40, 30});
    // Only the outline follows the pointer.
    EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 60, 50));
    EXPECT_EQ(Target->geometry(), QRect(100, 100, 50, 40));
    QTest::mouseRelease(Resizer, Qt::LeftButton, {}, {40, 30});

    EXPECT_FALSE(Resizer->Moving());
    EXPECT_EQ(Resizer->geometry(), QRect(125, 115, 60, 50));
    EXPECT_EQ(Target->geometry(), QRect(130, 120, 50, 40));
    ASSERT_EQ(Moved.size(), 1u);
    EXPECT_EQ(Moved[0].Old, Bounds(95, 95, 60, 50));
    EXPECT_EQ(Moved[0].New, Bounds(125, 115, 60, 50));
    EXPECT_TRUE(Resized.empty());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Resizer->HandleAt(i)->isVisible());
    EXPECT_EQ(Resizer->HandleAt(H::hpNW)->pos(), QPoint(123, 113));

    // The outline events report what the target would get, against the unchanged frame.
    ASSERT_EQ(Moving.size(), 6u);
    for (const TFired& F : Moving)
        EXPECT_EQ(F.Old, Bounds(95, 95, 60, 50));
    EXPECT_EQ(Moving[0].New, Bounds(100, 100, 50, 40));
    EXPECT_EQ(Moving[1].New, Bounds(100, 100, 50, 40));
    EXPECT_EQ(Moving[2].New, Bounds(115, 110, 50, 40));
    EXPECT_EQ(Moving[5].New, Bounds(130, 120, 50, 40));
}

TEST_F(ControlResizerTest, MoveEndingWhereItStartedChangesNothing) {
    Drag(Resizer, {10, 10}, {{40, 40}, {10, 10}});
    EXPECT_TRUE(Moved.empty());
    EXPECT_EQ(Moving.size(), 6u);
    EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 60, 50));
    EXPECT_EQ(Target->geometry(), QRect(100, 100, 50, 40));
    EXPECT_TRUE(Resizer->HandleAt(H::hpN)->isVisible());
}

TEST_F(ControlResizerTest, OutlineEventsComeWithEveryDrawingAndRemoval) {
    // The resize outline's first drawing comes before the resizer counts as sizing.
    struct {
        int Handle; // -1: the frame
        int Moves;
        size_t MovingEvents, ResizingEvents, MovedEvents, ResizedEvents;
    } const Cases[] = {
        {-1, 0, 2, 0, 0, 0},
        {-1, 3, 8, 0, 1, 0},
        {H::hpSE, 0, 0, 1, 0, 1}, // a resize always reports, changed or not
        {H::hpSE, 3, 0, 7, 0, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "handle " << C.Handle << ", moves " << C.Moves);
        ClearEvents();
        QWidget* W = C.Handle < 0 ? static_cast<QWidget*>(Resizer) : Resizer->HandleAt(C.Handle);
        std::vector<QPoint> Path;
        for (int i = 1; i <= C.Moves; ++i)
            Path.push_back({2 + 3 * i, 2 + 2 * i});
        Drag(W, {2, 2}, Path);
        EXPECT_EQ(Moving.size(), C.MovingEvents);
        EXPECT_EQ(Resizing.size(), C.ResizingEvents);
        EXPECT_EQ(Moved.size(), C.MovedEvents);
        EXPECT_EQ(Resized.size(), C.ResizedEvents);
        EXPECT_FALSE(Resizer->Moving());
        EXPECT_FALSE(Resizer->Sizing());
    }
}

TEST_F(ControlResizerTest, EachHandleResizesItsSidesWithThePointerClampedToItsRange) {
    // Pressed at (2, 2) of the handle on the frame (95, 95, 60, 50), released at To.
    struct {
        H Handle;
        QPoint To;
        QRect Frame;
    } const Cases[] = {
        {H::hpNW, {12, 9}, {105, 102, 50, 43}},
        {H::hpN, {12, 9}, {95, 102, 60, 43}},
        {H::hpNE, {12, 9}, {95, 102, 70, 43}},
        {H::hpE, {12, 9}, {95, 95, 70, 50}},
        {H::hpSE, {12, 9}, {95, 95, 70, 57}},
        {H::hpS, {12, 9}, {95, 95, 60, 57}},
        {H::hpSW, {12, 9}, {105, 95, 50, 57}},
        {H::hpW, {12, 9}, {105, 95, 50, 50}},
        // Dragged past the opposite side: the pointer stops at the frame's width or height.
        {H::hpNW, {500, 500}, {153, 143, 2, 2}},
        {H::hpN, {2, 500}, {95, 143, 60, 2}},
        {H::hpW, {500, 2}, {153, 95, 2, 50}},
        // Outward the range is open.
        {H::hpSW, {-300, 400}, {-207, 95, 362, 448}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "handle " << C.Handle << " to " << C.To.x() << "," << C.To.y());
        Resizer->SetBounds(95, 95, 60, 50);
        Target->setGeometry(100, 100, 50, 40);
        ClearEvents();

        QWidget* Handle = Resizer->HandleAt(C.Handle);
        QTest::mousePress(Handle, Qt::LeftButton, {}, {2, 2});
        EXPECT_TRUE(Resizer->Sizing());
        QTest::mouseMove(Handle, C.To);
        EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 60, 50));
        QTest::mouseRelease(Handle, Qt::LeftButton, {}, C.To);

        EXPECT_FALSE(Resizer->Sizing());
        EXPECT_EQ(Resizer->geometry(), C.Frame);
        ASSERT_EQ(Resized.size(), 1u);
        EXPECT_EQ(Resized[0].Old, Bounds(95, 95, 60, 50));
        EXPECT_EQ(Resized[0].New, Bounds(*Resizer));
        const QRect Fitted = C.Frame.adjusted(5, 5, -5, -5);
        EXPECT_EQ(Target->geometry(), Fitted.isValid() ? Fitted : QRect(100, 100, 50, 40));
        EXPECT_TRUE(Resizer->HandleAt(H::hpNW)->isVisible());
        EXPECT_EQ(Resizer->HandleAt(H::hpNW)->pos(), C.Frame.topLeft() - QPoint(2, 2));
    }
}

TEST_F(ControlResizerTest, MinimumSizeHoldsTheOutlineButNotTheReleasedBounds) {
    // A 20 x 40 frame around a 10 x 30 target.
    QWidget Small(&Window);
    Small.setGeometry(200, 100, 10, 30);
    Resizer->SetTargetControl(&Small);
    ASSERT_EQ(Resizer->geometry(), QRect(195, 95, 20, 40));

    struct {
        H Handle;
        QPoint To;
        int OutlineWidth, OutlineHeight;
    } const Cases[] = {
        {H::hpE, {-1000, 2}, 8, 40},
        {H::hpS, {2, -1000}, 20, 8},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Handle);
        Resizer->SetBounds(195, 95, 20, 40);
        ClearEvents();
        Drag(Resizer->HandleAt(C.Handle), {2, 2}, {C.To});

        // The drawing after the move is the outline's smallest: the target's share of it is
        // the outline less the margins.
        ASSERT_EQ(Resizing.size(), 3u);
        const TRect& Outline = Resizing[1].New;
        EXPECT_EQ(Outline.Right - Outline.Left, C.OutlineWidth - 10);
        EXPECT_EQ(Outline.Bottom - Outline.Top, C.OutlineHeight - 10);

        // The release follows the pointer alone, down to nothing.
        ASSERT_EQ(Resized.size(), 1u);
        EXPECT_LT(Resizer->width() * Resizer->height(), 8 * 40);
        EXPECT_TRUE(Resizer->width() < 8 || Resizer->height() < 8);
        EXPECT_EQ(Resized[0].New, Bounds(*Resizer));
        // No room for the margins: the target keeps its bounds.
        EXPECT_EQ(Small.geometry(), QRect(200, 100, 10, 30));
    }
}

TEST_F(ControlResizerTest, TargetTooSmallForTheMarginsIsLeftAlone) {
    Resizer->SetBoxSize(25); // the 50-high frame leaves no height inside two margins
    Drag(Resizer, {10, 10}, {{30, 30}});
    EXPECT_EQ(Resizer->geometry(), QRect(115, 115, 60, 50));
    EXPECT_EQ(Target->geometry(), QRect(100, 100, 50, 40));
    ASSERT_EQ(Moved.size(), 1u);
}

TEST_F(ControlResizerTest, ChangingTheTarget) {
    // The same target again: the frame is not put back around it.
    Resizer->SetBounds(10, 10, 30, 30);
    Resizer->SetTargetControl(Target);
    EXPECT_EQ(Resizer->geometry(), QRect(10, 10, 30, 30));

    // A target on another parent takes the frame and the handles along.
    QWidget* Panel = new QWidget(&Window);
    Panel->setGeometry(200, 20, 150, 150);
    QWidget* Other = new QWidget(Panel);
    Other->setGeometry(30, 40, 20, 20);
    Panel->show();
    // A press waiting in the queue runs while the target changes, and must not start a drag.
    QCoreApplication::postEvent(Resizer, new QMouseEvent(QEvent::MouseButtonPress, QPointF(10, 10),
                                                         QPointF(10, 10), Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    Resizer->SetTargetControl(Other);
    EXPECT_FALSE(Resizer->Moving());
    EXPECT_EQ(Resizer->TargetControl(), Other);
    EXPECT_EQ(Resizer->parentWidget(), Panel);
    EXPECT_EQ(Resizer->geometry(), QRect(25, 35, 30, 30));
    EXPECT_TRUE(Resizer->isVisible());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Resizer->HandleAt(i)->parentWidget(), Panel);
        EXPECT_TRUE(Resizer->HandleAt(i)->isVisible());
    }
    EXPECT_EQ(Resizer->HandleAt(H::hpNW)->pos(), QPoint(23, 33));
    // In front of the target, so that the frame takes the mouse.
    EXPECT_EQ(Panel->childAt(40, 50), Resizer.data());

    // None: off the parent altogether.
    Resizer->SetTargetControl(nullptr);
    EXPECT_EQ(Resizer->TargetControl(), nullptr);
    EXPECT_EQ(Resizer->parentWidget(), nullptr);
    EXPECT_FALSE(Resizer->isVisible());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Resizer->HandleAt(i)->parentWidget(), nullptr);
        EXPECT_FALSE(Resizer->HandleAt(i)->isVisible());
    }
    EXPECT_EQ(Other->geometry(), QRect(30, 40, 20, 20));
}

TEST_F(ControlResizerTest, HidingTheFrameHidesTheHandles) {
    Resizer->setVisible(false);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(Resizer->HandleAt(i)->isVisible());
    Resizer->setVisible(true);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Resizer->HandleAt(i)->isVisible());
}

TEST_F(ControlResizerTest, OtherButtonsAndDisabledDragsAreIgnored) {
    struct {
        const char* Name;
        int Handle; // -1: the frame
        Qt::MouseButton Button;
        bool Movable, Resizable;
    } const Cases[] = {
        {"right on frame", -1, Qt::RightButton, true, true},
        {"middle on frame", -1, Qt::MiddleButton, true, true},
        {"frame not movable", -1, Qt::LeftButton, false, true},
        {"right on handle", H::hpSE, Qt::RightButton, true, true},
        {"handle not resizable", H::hpSE, Qt::LeftButton, true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Resizer->SetMovable(C.Movable);
        Resizer->SetResizable(C.Resizable);
        ClearEvents();
        QWidget* W = C.Handle < 0 ? static_cast<QWidget*>(Resizer) : Resizer->HandleAt(C.Handle);
        QTest::mousePress(W, C.Button, {}, {2, 2});
        EXPECT_FALSE(Resizer->Moving());
        EXPECT_FALSE(Resizer->Sizing());
        QTest::mouseMove(W, {30, 30});
        QTest::mouseRelease(W, C.Button, {}, {30, 30});
        EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 60, 50));
        EXPECT_TRUE(Moving.empty() && Resizing.empty() && Moved.empty() && Resized.empty());
        EXPECT_TRUE(Resizer->HandleAt(H::hpSE)->isVisible());
    }
}

TEST_F(ControlResizerTest, OutlineIsInvertedOnTheParentDuringTheDragOnly) {
    const QRgb White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0);
    const QRgb Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0);
    ASSERT_EQ(PixelAt(110, 95), White);

    // LineSize rectangles, one inside the other, on the frame's bounds.
    QTest::mousePress(Resizer, Qt::LeftButton, {}, {10, 10});
    QImage Shot = Window.grab().toImage();
    EXPECT_EQ(Shot.pixel(110, 95), Black);
    EXPECT_EQ(Shot.pixel(110, 96), Black);
    EXPECT_EQ(Shot.pixel(110, 97), White);
    EXPECT_EQ(Shot.pixel(95, 120), Black);  // left edge
    EXPECT_EQ(Shot.pixel(154, 120), Black); // right edge, exclusive of 155
    EXPECT_EQ(Shot.pixel(155, 120), White);
    EXPECT_EQ(Shot.pixel(120, 144), Black); // bottom
    EXPECT_EQ(Shot.pixel(120, 110), Blue);  // the target inside is untouched

    // Moved by (20, 10): the first outline is gone; where the new one crosses the target,
    // the target's colour is inverted.
    QTest::mouseMove(Resizer, {30, 20});
    Shot = Window.grab().toImage();
    EXPECT_EQ(Shot.pixel(110, 95), White);
    EXPECT_EQ(Shot.pixel(130, 105), Yellow);
    EXPECT_EQ(Shot.pixel(130, 106), Yellow);
    EXPECT_EQ(Shot.pixel(130, 107), Blue);
    EXPECT_EQ(Shot.pixel(115, 120), Yellow);

    QTest::mouseRelease(Resizer, Qt::LeftButton, {}, {30, 20});
    Shot = Window.grab().toImage();
    EXPECT_EQ(Shot.pixel(130, 105), White); // the frame's margin, now transparent
    EXPECT_EQ(Shot.pixel(130, 110), Blue);  // the moved target
    EXPECT_EQ(Shot.pixel(115, 120), White);
    EXPECT_EQ(Shot.pixel(110, 95), White);
}

// Through the window, as a real pointer arrives: the pressed handle is hidden at once, so
// the rest of the drag must still reach it.
TEST_F(ControlResizerTest, DragsArriveThroughTheWindow) {
    QWindow* W = Window.windowHandle();
    ASSERT_NE(W, nullptr);
    QTest::mousePress(W, Qt::LeftButton, {}, {154, 144}); // inside the SE handle
    EXPECT_TRUE(Resizer->Sizing());
    QTest::mouseMove(W, {164, 151});
    QTest::mouseRelease(W, Qt::LeftButton, {}, {164, 151});
    EXPECT_FALSE(Resizer->Sizing());
    EXPECT_EQ(Resizer->geometry(), QRect(95, 95, 70, 57));

    QTest::mousePress(W, Qt::LeftButton, {}, {120, 120}); // inside the frame
    EXPECT_TRUE(Resizer->Moving());
    QTest::mouseMove(W, {140, 100});
    QTest::mouseRelease(W, Qt::LeftButton, {}, {140, 100});
    EXPECT_EQ(Resizer->geometry(), QRect(115, 75, 70, 57));
    EXPECT_EQ(Target->geometry(), QRect(120, 80, 60, 47));
    EXPECT_EQ(Resized.size(), 1u);
    EXPECT_EQ(Moved.size(), 1u);
}

} // namespace
