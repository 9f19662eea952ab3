/*
 * Lets the user drag a rectangle over the image and passes the part of the display graphic inside
 * it to the scroll box's OnQuickSelect. MouseDown stores the start in client pixels (display
 * pixels plus the image's position), and MouseMove takes the outline off, moves the end point and
 * puts it back. MouseUp removes the outline, converts to display pixels, clamps and crops. The
 * outline is only a flag and two points: PaintOverlay draws it during the image's paint, and
 * InvalidateOutline requests repaints of its edges.
 */
#include "viewer/QuickSelectMouseHandler.h"

#include "imaging/LvMisc.h"
#include "imaging/transforms/CropTransform.h"
#include "viewer/DisplayImage.h"
#include "viewer/ImageScrollBox.h"

#include <QPainter>

TQuickSelectMouseHandler::TQuickSelectMouseHandler(TImageScrollBox& ScrollBox)
    : TMouseHandler(ScrollBox) {
    ScrollBox.DisplayImage().setCursor(Qt::ArrowCursor);
}

// The outline is drawn by inverting what lies under its dots: drawing it a second
// time takes it off. (A black pen combined by exclusive-or would change nothing.)
void TQuickSelectMouseHandler::ToggleOutline() {
    m_OutlineShown = !m_OutlineShown;
    InvalidateOutline();
}

void TQuickSelectMouseHandler::InvalidateOutline() {
    TDisplayImage& image = ScrollBox().DisplayImage();
    const QPoint origin = image.pos();
    // The corners are normalised and moved into the image's own coordinates, and only one-pixel
    // strips along the four sides are repainted, never the interior.
    const QRect r = QRect(QPoint(m_Start.X, m_Start.Y), QPoint(m_End.X, m_End.Y))
                        .normalized()
                        .translated(-origin);
    image.update(QRect(r.left(), r.top(), r.width(), 1));
    image.update(QRect(r.left(), r.bottom(), r.width(), 1));
    image.update(QRect(r.left(), r.top(), 1, r.height()));
    image.update(QRect(r.right(), r.top(), 1, r.height()));
}

void TQuickSelectMouseHandler::PaintOverlay(QPainter& Painter) {
    if (!m_OutlineShown)
        return;
    const QPoint origin = ScrollBox().DisplayImage().pos();
    const QPoint s = QPoint(m_Start.X, m_Start.Y) - origin;
    const QPoint e = QPoint(m_End.X, m_End.Y) - origin;
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 0, Qt::CustomDashLine);
    pen.setDashPattern({1, 1}); // one pixel on, one off
    Painter.setPen(pen);
    const QPoint corners[5] = {s, QPoint(e.x(), s.y()), e, QPoint(s.x(), e.y()), s};
    Painter.drawPolyline(corners, 5);
    Painter.restore();
}

void TQuickSelectMouseHandler::MouseDown(TMouseButton, TShiftState, int X, int Y) {
    // While centred no drag begins; m_MouseIsDown stays false, so MouseMove and MouseUp do
    // nothing.
    if (ScrollBox().Centered())
        return;
    m_MouseIsDown = true;
    const QPoint origin = ScrollBox().DisplayImage().pos();
    m_Start = m_End = {origin.x() + X, origin.y() + Y};
    // Clearing the flag first makes the toggle always show the new outline.
    m_OutlineShown = false;
    ToggleOutline();
}

void TQuickSelectMouseHandler::MouseMove(TShiftState Shift, int X, int Y) {
    if (!m_MouseIsDown || !(Shift & ssLeft))
        return;
    const QPoint origin = ScrollBox().DisplayImage().pos();
    const TDibGraphic& display = ScrollBox().DisplayedGraphic();
    const int l = origin.x(), t = origin.y();
    // The end point is kept on the image, e.g. origin (10, 5) and width 200: X = 250 gives 260,
    // clamped to 209.
    const TPoint p{Clamp(l + X, l, l + display.Width() - 1),
                   Clamp(t + Y, t, t + display.Height() - 1)};
    // Taking the outline off before moving the end repaints the old edges as well as the new ones.
    ToggleOutline();
    m_End = p;
    ToggleOutline();
}

void TQuickSelectMouseHandler::MouseUp(TMouseButton, TShiftState, int X, int Y) {
    if (!m_MouseIsDown)
        return;
    if (m_OutlineShown)
        ToggleOutline();
    TImageScrollBox& box = ScrollBox();
    TDibGraphic& display = box.DisplayedGraphic();
    const QPoint origin = box.DisplayImage().pos();
    const int w = display.Width(), h = display.Height();
    // A press beside the image (on the scroll box) counts from the image's edge.
    TRect r{Clamp(m_Start.X - origin.x(), 0, w), Clamp(m_Start.Y - origin.y(), 0, h),
            Clamp(X, 0, w), Clamp(Y, 0, h)};
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    m_MouseIsDown = false;
    // A rectangle under one pixel wide or high, or an empty display graphic, gives no callback.
    if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1 || display.IsEmpty())
        return;
    TCropTransform crop;
    crop.CropMode = 0;
    crop.Top = r.Top;
    crop.Left = r.Left;
    // The crop takes margins from each edge, e.g. w = 300 and r.Right = 200 give Right = 100.
    crop.Bottom = h - r.Bottom;
    crop.Right = w - r.Right;
    TDibGraphic part;
    crop.ApplyOnDest(display, part);
    if (box.OnQuickSelect)
        box.OnQuickSelect(&box, part, r);
}
