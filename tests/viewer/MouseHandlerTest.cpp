// The mouse handlers driven with real mouse events: panning, the quick-select
// outline, and the rubber band's drawing, handles, moves, zoom-following and the
// selection geometry of copy, crop and paste-into.
#include "ViewerTestSupport.h"

#include "imaging/Clipboard.h"
#include "viewer/HandCursors.h"
#include "viewer/QuickSelectMouseHandler.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_viewer;

namespace {

struct TBandFixture {
    TViewerWindow W;
    std::vector<TRect> Changes;
    explicit TBandFixture(int Width = 200, int Height = 150) {
        W.Box->AssignGraphic(*MakeGradient(Width, Height));
        W.Box->SetMouseMode(imRubberband);
        W.Box->OnRubberbandChange = [this](const TRect& R) { Changes.push_back(R); };
    }
    TRubberbandMouseHandler& Band() {
        return dynamic_cast<TRubberbandMouseHandler&>(*W.Box->MouseHandler());
    }
    void Drag(QPoint From, QPoint To, int Steps = 4) {
        testing_viewer::Drag(ImageWidget(*W.Box), From, To, Steps);
    }
};

} // namespace

TEST(RubberbandHandler, DrawingABand) {
    TBandFixture f;
    f.Drag({10, 10}, {50, 40});
    ASSERT_TRUE(f.Band().HasSelection());
    EXPECT_EQ(f.Band().BandRect(), (TRect{10, 10, 50, 40}));
    EXPECT_EQ(f.Changes.back(), (TRect{10, 10, 50, 40}));

    // A new band dragged out and back over its start point: normalised on release.
    f.Band().ClearSelection();
    QWidget* image = ImageWidget(*f.W.Box);
    SendMouse(image, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    for (QPoint p : {QPoint(30, 20), QPoint(50, 40), QPoint(20, 20), QPoint(5, 5)})
        SendMouse(image, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.Band().P2(), (TPoint{5, 5}));
    SendMouse(image, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.Band().BandRect(), (TRect{5, 5, 10, 10}));
    EXPECT_EQ(f.Band().P1(), (TPoint{5, 5}));
    EXPECT_EQ(f.Band().P2(), (TPoint{10, 10}));

    // A drag that ends on the start row leaves no band; a click neither.
    f.Changes.clear();
    f.Drag({100, 100}, {150, 100});
    EXPECT_FALSE(f.Band().HasSelection());
    EXPECT_EQ(f.Changes.front(), (TRect{0, 0, 0, 0})); // the old band went
    f.Drag({120, 60}, {120, 60});
    EXPECT_FALSE(f.Band().HasSelection());

    // Past the image, the corner stops at its last pixel.
    f.Drag({150, 100}, {400, 400});
    EXPECT_EQ(f.Band().BandRect(), (TRect{150, 100, 199, 149}));
}

TEST(RubberbandHandler, BandIsPaintedOverTheImageAndMarches) {
    TBandFixture f;
    f.Drag({10, 10}, {50, 40});
    const QImage shot = ImageWidget(*f.W.Box)->grab().toImage();
    // The dotted outline alternates line and gap colours pixel by pixel on every edge.
    for (int x = 12; x < 48; ++x) {
        const QRgb a = shot.pixel(x, 10) & 0xFFFFFF, b = shot.pixel(x + 1, 40) & 0xFFFFFF;
        EXPECT_TRUE(a == 0xFFFFFF || a == 0x000080) << x;
        EXPECT_TRUE(b == 0xFFFFFF || b == 0x000080) << x;
        EXPECT_NE(a, shot.pixel(x + 1, 10) & 0xFFFFFF) << x;
    }
    for (int y = 12; y < 38; ++y)
        EXPECT_NE(shot.pixel(50, y) & 0xFFFFFF, shot.pixel(50, y + 1) & 0xFFFFFF) << y;
    // Inside and outside the band the image is untouched.
    EXPECT_EQ(shot.pixel(30, 25) & 0xFFFFFF, f.W.Box->DisplayedGraphic().GetPixel(30, 25));
    EXPECT_EQ(shot.pixel(60, 25) & 0xFFFFFF, f.W.Box->DisplayedGraphic().GetPixel(60, 25));

    f.Band().SetMarching(true);
    EXPECT_TRUE(f.Band().Marching());
    QTest::qWait(450);
    EXPECT_EQ(f.Band().LineColor(), 0x000080u);
    EXPECT_EQ(f.Band().GapColor(), 0xFFFFFFu);

    f.Band().ClearSelection();
    EXPECT_EQ(f.Changes.back(), (TRect{0, 0, 0, 0}));
    const QImage after = ImageWidget(*f.W.Box)->grab().toImage();
    EXPECT_EQ(after.pixel(10, 10) & 0xFFFFFF, f.W.Box->DisplayedGraphic().GetPixel(10, 10));
}

TEST(RubberbandHandler, HandlesMoveAndResizeTheBand) {
    TBandFixture f;
    f.Drag({40, 40}, {100, 90});
    struct TCase {
        QPoint Press;
        int Handle;
    };
    const TCase hits[] = {
        {{97, 87}, 4}, {{96, 86}, -1}, {{40, 40}, 0},  {{100, 40}, 2}, {{40, 90}, 6},
        {{70, 42}, 1}, {{70, 88}, 5},  {{38, 60}, 7},  {{102, 60}, 3}, {{70, 60}, 8},
        {{44, 44}, 8}, {{43, 60}, 7},  {{20, 20}, -1},
    };
    for (const TCase& c : hits)
        EXPECT_EQ(f.Band().HitTest(c.Press.x(), c.Press.y()), c.Handle)
            << c.Press.x() << "," << c.Press.y();

    // The top edge: only the top follows, the pointer's X is ignored; dragged through
    // the bottom edge the band is normalised on release.
    f.Drag({70, 40}, {10, 120});
    EXPECT_EQ(f.Band().BandRect(), (TRect{40, 90, 100, 120}));

    // Inside: the whole band moves.
    f.Drag({70, 105}, {80, 95});
    EXPECT_EQ(f.Band().BandRect(), (TRect{50, 80, 110, 110}));
    // A move that would take a corner off the image does not move at all.
    f.Drag({80, 95}, {80 - 60, 95}, 1);
    EXPECT_EQ(f.Band().BandRect(), (TRect{50, 80, 110, 110}));

    // The top-left corner becomes the moving corner.
    f.Drag({50, 80}, {20, 30});
    EXPECT_EQ(f.Band().BandRect(), (TRect{20, 30, 110, 110}));

    EXPECT_THROW(GrabHandleToBandMovement(9), Exception);
    EXPECT_THROW(GrabHandleToCursor(9), Exception);
}

TEST(RubberbandHandler, BandFollowsTheZoom) {
    TBandFixture f;
    f.Drag({10, 10}, {50, 40});
    f.Changes.clear();
    f.W.Box->SetZoomPercent(200);
    EXPECT_EQ(f.Band().BandRect(), (TRect{20, 20, 100, 80}));
    ASSERT_FALSE(f.Changes.empty());
    EXPECT_EQ(f.Changes.back(), (TRect{20, 20, 100, 80}));

    // ZoomToSelection fills the control with the band and scrolls to it.
    f.W.Box->ZoomToSelection();
    EXPECT_FALSE(f.Band().HasSelection());
    const float z = std::min(float(800.0L / 81 * 200), float(600.0L / 61 * 200));
    EXPECT_EQ(f.W.Box->ZoomPercent(), std::min(z, 1000.0f));
    EXPECT_EQ(f.W.Box->HorzScrollPosition(), int(f.W.Box->ZoomPercent() / 200 * 20));

    // Centring drops the band without an event, and presses are then ignored.
    TBandFixture g;
    g.Drag({10, 10}, {50, 40});
    g.Changes.clear();
    g.W.Box->SetCentered(true);
    EXPECT_FALSE(g.Band().HasSelection());
    EXPECT_TRUE(g.Changes.empty());
    g.Drag({10, 10}, {50, 40});
    EXPECT_FALSE(g.Band().HasSelection());
}

TEST(RubberbandHandler, CopyTruncatesCropRoundsHalvesToEven) {
    // 1000 x 1000 at 40 %: display 400 x 400, band (3, 3)-(5, 5).
    TBandFixture f(1000, 1000);
    f.W.Box->SetZoomPercent(40);
    ASSERT_EQ(f.W.Box->DisplayedGraphic().Width(), 400);
    f.Drag({3, 3}, {5, 5});
    EXPECT_EQ(f.Band().SelectionRect(), (TRect{8, 8, 12, 12}));

    f.W.Box->CopySelection();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(5, 5));
    EXPECT_EQ(copied.pixel(0, 0) & 0xFFFFFF, RGBToColor(7, 7, 0));
    EXPECT_EQ(copied.pixel(4, 4) & 0xFFFFFF, RGBToColor(11, 11, 0));

    TDibGraphic part;
    f.Band().GetSelection(&part);
    EXPECT_EQ(part.Width(), 4);
    EXPECT_EQ(part.GetPixel(0, 0), RGBToColor(8, 8, 0));
    EXPECT_THROW(f.Band().GetSelection(nullptr), ERubberbandError);

    // Paste into: stretched into the selection of the source.
    TDibGraphic white;
    white.NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
    white.Fill(0xFFFFFF);
    f.W.Box->PasteIntoSelection(white);
    EXPECT_EQ(f.W.Box->Graphic().GetPixel(8, 8), 0xFFFFFFu);
    EXPECT_EQ(f.W.Box->Graphic().GetPixel(11, 11), 0xFFFFFFu);
    EXPECT_EQ(f.W.Box->Graphic().GetPixel(12, 12), RGBToColor(12, 12, 0));
    EXPECT_EQ(f.W.Box->Graphic().GetPixel(7, 7), RGBToColor(7, 7, 0));

    f.W.Box->CropToSelection();
    EXPECT_EQ(f.W.Box->Graphic().Width(), 4);
    EXPECT_EQ(f.W.Box->Graphic().Height(), 4);
    EXPECT_FALSE(f.Band().HasSelection());
    try {
        f.Band().Crop();
        ADD_FAILURE() << "no error";
    } catch (const ERubberbandError& e) {
        EXPECT_STREQ(e.what(), "A region is not selected");
    }
}

TEST(DragHandler, PansOnlyWhenTheImageDoesNotFit) {
    TViewerWindow w(300, 200);
    w.Box->AssignGraphic(*MakeGradient(250, 150));
    QWidget* image = ImageWidget(*w.Box);
    Drag(image, {100, 100}, {60, 80});
    EXPECT_EQ(w.Box->HorzScrollPosition(), 0);

    w.Box->SetZoomPercent(400); // 1000 x 600
    SendMouse(image, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(ScreenCursor(), crHandClosed);
    SendMouse(image, QEvent::MouseMove, {60, 80}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.Box->HorzScrollPosition(), 40);
    EXPECT_EQ(w.Box->VertScrollPosition(), 20);
    // The grabbed display pixel is still under the pointer: the image moved along.
    EXPECT_EQ(image->pos(), QPoint(-40, -20));
    SendMouse(image, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ScreenCursor(), crDefault);
    SendMouse(image, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w.Box->HorzScrollPosition(), 40);
}

TEST(QuickSelectHandler, OutlineAndTheSelectedPart) {
    TViewerWindow w;
    w.Box->AssignGraphic(*MakeGradient(100, 80));
    w.Box->SetMouseMode(imQuickSelect);
    TRect got;
    TColor corner = 0;
    int width = 0;
    w.Box->OnQuickSelect = [&](TImageScrollBox*, TDibGraphic& G, const TRect& R) {
        got = R;
        width = G.Width();
        corner = G.GetPixel(0, 0);
    };
    auto& handler = dynamic_cast<TQuickSelectMouseHandler&>(*w.Box->MouseHandler());
    QWidget* image = ImageWidget(*w.Box);
    SendMouse(image, QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(image, QEvent::MouseMove, {10, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(handler.OutlineShown());
    // The outline inverts every other pixel of what it covers, and nothing else.
    const QImage shot = image->grab().toImage();
    int inverted = 0;
    for (int y = 7; y < 28; ++y) {
        const TColor under = w.Box->DisplayedGraphic().GetPixel(10, y);
        const TColor seen = shot.pixel(10, y) & 0xFFFFFF;
        EXPECT_TRUE(seen == under || seen == (~under & 0xFFFFFF)) << y;
        inverted += seen != under;
    }
    EXPECT_GE(inverted, 10);
    EXPECT_EQ(shot.pixel(20, 20) & 0xFFFFFF, w.Box->DisplayedGraphic().GetPixel(20, 20));
    SendMouse(image, QEvent::MouseButtonRelease, {10, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(handler.OutlineShown());
    EXPECT_EQ(got, (TRect{10, 5, 40, 30}));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(corner, RGBToColor(10, 5, 10 ^ 5));

    w.Box->SetCentered(true);
    SendMouse(image, QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(handler.MouseIsDown());
}
