/*
 * Runs the rubberband selection tool. Mouse events keep two corners, P1 and P2, in display-graphic
 * pixels. Each change invalidates the old and new edge pixels and reports the normalised rectangle
 * through the scroll box's OnRubberbandChange. The band is never written into the image:
 * PaintOverlay strokes it at paint time, and a timer swaps its colours to make it march.
 * BeforeRedraw and AfterRedraw rescale the corners when the display size changes, and the
 * selection methods map them to source pixels for copying and cropping.
 */
#include "viewer/RubberbandMouseHandler.h"

#include "imaging/Clipboard.h"
#include "imaging/LvMisc.h"
#include "imaging/transforms/CropTransform.h"
#include "viewer/DisplayImage.h"
#include "viewer/HandCursors.h"
#include "viewer/ImageScrollBox.h"

#include <QPainter>

#include <cmath>

namespace {

// Hit tolerance in pixels: a point within 3 on either side counts, so each edge and corner has a
// 7-pixel-wide target.
constexpr int kNear = 3;

bool Near(int A, int B) {
    return std::abs(A - B) <= kNear;
}

// Nearest integer, halves to the even neighbour.
int RoundEven(double Value) {
    // std::nearbyint follows the current floating-point rounding mode; under the default
    // round-to-nearest mode, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(Value));
}

QColor ToQColor(TColor C) {
    return QColor(int(C >> 16) & 0xFF, int(C >> 8) & 0xFF, int(C) & 0xFF);
}

} // namespace

int GrabHandleToBandMovement(int GrabHandle) {
    // Edges 1 and 5 move only vertically, edges 3 and 7 only horizontally, the corners move
    // freely, and 8 (inside) moves the whole band.
    static constexpr int kMovement[9] = {0, 1, 0, 2, 0, 1, 0, 2, 3};
    if (GrabHandle < 0 || GrabHandle > 8)
        throw Exception("Invalid GrabHandle, GrabHandleToBandMovement");
    return kMovement[GrabHandle];
}

QCursor GrabHandleToCursor(int GrabHandle) {
    // Opposite corners share a diagonal cursor and opposite edges share a straight one; index 8
    // has no entry and is handled before the lookup.
    static constexpr Qt::CursorShape kShapes[8] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    if (GrabHandle < 0 || GrabHandle > 8)
        throw Exception("Invalid GrabHandle, GrabHandleToCursor");
    if (GrabHandle == 8)
        return ScreenCursorShape(crHandOpened);
    return QCursor(kShapes[GrabHandle]);
}

TRubberbandMouseHandler::TRubberbandMouseHandler(TImageScrollBox& ScrollBox)
    : TMouseHandler(ScrollBox) {
    ScrollBox.DisplayImage().setCursor(Qt::ArrowCursor);
    m_MarchTimer.setInterval(400);
    QObject::connect(&m_MarchTimer, &QTimer::timeout, [this] { March(); });
}

TRubberbandMouseHandler::~TRubberbandMouseHandler() {
    m_MarchTimer.stop();
    if (m_BandShown)
        EraseBand();
}

void TRubberbandMouseHandler::SetMarching(bool Value) {
    if (Value)
        m_MarchTimer.start();
    else
        m_MarchTimer.stop();
}

void TRubberbandMouseHandler::March() {
    if (!m_BandShown)
        return;
    // With the one-on, one-off dash, swapping the line and gap colours shifts the pattern by one
    // pixel per tick, which makes the edges appear to move.
    std::swap(m_LineColor, m_GapColor);
    DrawBand();
}

TRect TRubberbandMouseHandler::Normalised() const {
    return {std::min(m_P1.X, m_P2.X), std::min(m_P1.Y, m_P2.Y), std::max(m_P1.X, m_P2.X),
            std::max(m_P1.Y, m_P2.Y)};
}

void TRubberbandMouseHandler::FireChange(const TRect& Rect) {
    if (ScrollBox().OnRubberbandChange)
        ScrollBox().OnRubberbandChange(Rect);
}

// ---- drawing: the band is state painted over the image; drawing and erasing
// repaint only the pixels under its four edges, from the display graphic.

void TRubberbandMouseHandler::InvalidateBandEdges() {
    TDisplayImage& image = ScrollBox().DisplayImage();
    const TRect r = Normalised();
    // Both corners are inclusive, so a band from (10,10) to (20,15) spans 11 by 6 pixels; only
    // four one-pixel strips are invalidated, not the whole rectangle.
    const int w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
    image.update(QRect(r.Left, r.Top, w, 1));
    image.update(QRect(r.Left, r.Bottom, w, 1));
    image.update(QRect(r.Left, r.Top, 1, h));
    image.update(QRect(r.Right, r.Top, 1, h));
}

void TRubberbandMouseHandler::DrawBand() {
    const TRect bounds = ScrollBox().ImageRect();
    auto inside = [&bounds](const TPoint& P) {
        return P.X >= bounds.Left && P.X < bounds.Right && P.Y >= bounds.Top && P.Y < bounds.Bottom;
    };
    if (!inside(m_P1) || !inside(m_P2))
        return;
    m_BandShown = true;
    InvalidateBandEdges();
}

void TRubberbandMouseHandler::EraseBand() {
    // Invalidation only schedules a repaint; by the time it runs the flag is false, so
    // PaintOverlay leaves those pixels showing the image.
    InvalidateBandEdges();
    m_BandShown = false;
}

void TRubberbandMouseHandler::PaintOverlay(QPainter& Painter) {
    if (!m_BandShown)
        return;
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ToQColor(m_LineColor), 0, Qt::CustomDashLine);
    pen.setDashPattern({1, 1}); // one pixel on, one off
    Painter.setPen(pen);
    // Opaque background mode fills the dash gaps with the background brush, so the band alternates
    // line and gap colour instead of letting the image show through.
    Painter.setBackgroundMode(Qt::OpaqueMode);
    Painter.setBackground(QBrush(ToQColor(m_GapColor)));
    const QPoint corners[5] = {QPoint(m_P1.X, m_P1.Y), QPoint(m_P2.X, m_P1.Y),
                               QPoint(m_P2.X, m_P2.Y), QPoint(m_P1.X, m_P2.Y),
                               QPoint(m_P1.X, m_P1.Y)};
    Painter.drawPolyline(corners, 5);
    Painter.restore();
}

// ---- mouse

int TRubberbandMouseHandler::HitTest(int X, int Y) const {
    const int x = X + ScrollBox().HorzScrollPosition();
    const int y = Y + ScrollBox().VertScrollPosition();
    // Corners are tested before edges, and P2 before P1, so on a band smaller than the tolerance
    // the bottom-right corner wins. Example with P1 (10,10) and P2 (100,50): (12,30) gives the
    // left edge 7, and (50,30) gives inside 8.
    if (Near(x, m_P2.X) && Near(y, m_P2.Y))
        return 4;
    if (Near(x, m_P1.X) && Near(y, m_P1.Y))
        return 0;
    if (Near(x, m_P2.X) && Near(y, m_P1.Y))
        return 2;
    if (Near(x, m_P1.X) && Near(y, m_P2.Y))
        return 6;
    if (Near(y, m_P1.Y) && m_P1.X <= x && x <= m_P2.X)
        return 1;
    if (Near(y, m_P2.Y) && m_P1.X <= x && x <= m_P2.X)
        return 5;
    if (Near(x, m_P1.X) && m_P1.Y <= y && y <= m_P2.Y)
        return 7;
    if (Near(x, m_P2.X) && m_P1.Y <= y && y <= m_P2.Y)
        return 3;
    if (m_P1.X + 4 <= x && x < m_P2.X - 4 && m_P1.Y + 4 <= y && y < m_P2.Y - 4)
        return 8;
    return -1;
}

void TRubberbandMouseHandler::MouseDown(TMouseButton, TShiftState, int X, int Y) {
    TImageScrollBox& box = ScrollBox();
    if (box.Centered())
        return;
    const QPoint origin = box.DisplayImage().pos();
    // HitTest takes coordinates relative to the scroll box, so the image widget's position is
    // added first; with no band shown, every press starts a new band.
    const int hit = m_BandShown ? HitTest(origin.x() + X, origin.y() + Y) : -1;
    m_MouseIsDown = true;
    m_LastMouse = {X, Y};
    if (hit >= 0) {
        m_GrabHandle = hit;
        m_BandMovement = GrabHandleToBandMovement(hit);
        // The grabbed corner or edge becomes part of P2, the corner that moves.
        switch (hit) {
        // Example: grabbing the top-right corner 2 swaps only the Y values, so P2 becomes that
        // corner and P1 the bottom-left one; handles 3, 4, 5 and 8 need no swap.
        case 0:
            std::swap(m_P1, m_P2);
            break;
        case 1:
        case 2:
            std::swap(m_P1.Y, m_P2.Y);
            break;
        case 6:
        case 7:
            std::swap(m_P1.X, m_P2.X);
            break;
        default:
            break;
        }
        return;
    }
    if (m_BandShown) {
        EraseBand();
        FireChange({0, 0, 0, 0});
    }
    m_BandMovement = 0;
    m_GrabHandle = 4;
    m_P1 = m_P2 = {X, Y};
}

void TRubberbandMouseHandler::MouseMove(TShiftState Shift, int X, int Y) {
    TImageScrollBox& box = ScrollBox();
    const QPoint origin = box.DisplayImage().pos();
    int cx = origin.x() + X, cy = origin.y() + Y;
    if (!m_MouseIsDown && m_BandShown) {
        const int hit = HitTest(cx, cy);
        box.DisplayImage().setCursor(hit >= 0 ? GrabHandleToCursor(hit) : QCursor(Qt::ArrowCursor));
        return;
    }
    // Scroll offsets are added only on the axes the handle can move; for an edge handle, the fixed
    // axis is replaced below by P2's own value.
    switch (m_GrabHandle) {
    case 0:
    case 2:
    case 4:
    case 6:
        cx += box.HorzScrollPosition();
        cy += box.VertScrollPosition();
        break;
    case 1:
    case 5:
        cy += box.VertScrollPosition();
        break;
    case 3:
    case 7:
        cx += box.HorzScrollPosition();
        break;
    default:
        break;
    }
    const TDibGraphic& display = box.DisplayedGraphic();
    const int w = display.Width(), h = display.Height();
    cx = Clamp(cx, 0, w - 1);
    cy = Clamp(cy, 0, h - 1);
    if (!m_MouseIsDown || !(Shift & ssLeft))
        return;
    if (m_BandMovement == 1)
        cx = m_P2.X;
    else if (m_BandMovement == 2)
        cy = m_P2.Y;
    if (m_BandMovement == 3) {
        EraseBand();
        const int dx = X - m_LastMouse.X, dy = Y - m_LastMouse.Y;
        m_LastMouse = {X, Y};
        // A move is taken only when the whole band stays inside the graphic, so at a border the
        // band stops rather than shrinking; the offset is measured in client pixels from the
        // previous event.
        if (m_P1.X + dx >= 0 && m_P1.Y + dy >= 0 && m_P2.X + dx < w && m_P2.Y + dy < h) {
            m_P1 = {Clamp(m_P1.X + dx, 0, w - 1), Clamp(m_P1.Y + dy, 0, h - 1)};
            m_P2 = {Clamp(m_P2.X + dx, 0, w - 1), Clamp(m_P2.Y + dy, 0, h - 1)};
        }
    } else {
        EraseBand();
        m_P2 = {cx, cy};
    }
    DrawBand();
    FireChange(Normalised());
}

void TRubberbandMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    if (!m_MouseIsDown)
        return;
    if (m_BandShown) {
        const TRect r = Normalised();
        // After a drag, P1 becomes the top-left corner and P2 the bottom-right again, which
        // HitTest's edge tests and MouseDown's swaps rely on.
        m_P1 = {r.Left, r.Top};
        m_P2 = {r.Right, r.Bottom};
        if (m_P1.X == m_P2.X || m_P1.Y == m_P2.Y)
            EraseBand();
    }
    m_MouseIsDown = false;
}

// ---- redraws: the band follows the display graphic's new size

void TRubberbandMouseHandler::BeforeRedraw() {
    if (!m_BandShown)
        return;
    // The flag is set again only to tell AfterRedraw to restore the band; in a centred view the
    // band stays erased and AfterRedraw does nothing.
    EraseBand();
    if (ScrollBox().Centered())
        return;
    const TDibGraphic& display = ScrollBox().DisplayedGraphic();
    m_SavedWidth = display.Width();
    m_SavedHeight = display.Height();
    m_BandShown = true;
}

void TRubberbandMouseHandler::AfterRedraw() {
    if (!m_BandShown)
        return;
    const TDibGraphic& display = ScrollBox().DisplayedGraphic();
    if (m_SavedWidth > 0 && m_SavedHeight > 0) {
        // Corners are scaled by the ratio of new to old display size; for example, going from 400
        // to 800 pixels wide maps X 150 to 300.
        const double fx = double(display.Width()) / m_SavedWidth;
        const double fy = double(display.Height()) / m_SavedHeight;
        m_P1 = {int(SafeTrunc(m_P1.X * fx)), int(SafeTrunc(m_P1.Y * fy))};
        m_P2 = {int(SafeTrunc(m_P2.X * fx)), int(SafeTrunc(m_P2.Y * fy))};
    }
    m_SavedWidth = display.Width();
    m_SavedHeight = display.Height();
    // The flag is cleared so that DrawBand decides afresh; a scaled corner that falls outside the
    // new image leaves the band hidden.
    m_BandShown = false;
    DrawBand();
    FireChange(Normalised());
}

// ---- selection

void TRubberbandMouseHandler::ClearSelection() {
    if (!m_BandShown)
        return;
    EraseBand();
    FireChange({0, 0, 0, 0});
}

TRect TRubberbandMouseHandler::BandRect() const {
    if (!m_BandShown)
        throw ERubberbandError("A region is not selected");
    return Normalised();
}

TRect TRubberbandMouseHandler::SelectionRect() const {
    const TRect band = BandRect();
    TImageScrollBox& box = ScrollBox();
    const TDibGraphic& display = box.DisplayedGraphic();
    // The ratio of source to display size on each axis: a source 3000 wide shown 2000 wide gives
    // fx 1.5, so a band side at 3 maps to 4.5 and rounds to 4.
    const double fx = double(box.Graphic().Width()) / display.Width();
    const double fy = double(box.Graphic().Height()) / display.Height();
    return {RoundEven(band.Left * fx), RoundEven(band.Top * fy), RoundEven(band.Right * fx),
            RoundEven(band.Bottom * fy)};
}

void TRubberbandMouseHandler::CopyToClipboard() {
    if (!m_BandShown)
        throw ERubberbandError("A region is not selected");
    TImageScrollBox& box = ScrollBox();
    TDibGraphic& source = box.Graphic();
    const TDibGraphic& display = box.DisplayedGraphic();
    // 64-bit operands keep corner times source size from overflowing before the division. Integer
    // division truncates: X 101 on a 300-wide display of a 1000-wide source gives 336.
    const int64_t sw = source.Width(), sh = source.Height();
    const int64_t dw = display.Width(), dh = display.Height();
    TRect c{int(m_P1.X * sw / dw), int(m_P1.Y * sh / dh), int(m_P2.X * sw / dw),
            int(m_P2.Y * sh / dh)};
    if (c.Left > c.Right)
        std::swap(c.Left, c.Right);
    if (c.Top > c.Bottom)
        std::swap(c.Top, c.Bottom);
    if (c.Right - c.Left < 1 || c.Bottom - c.Top < 1)
        return;
    TCropTransform crop;
    crop.CropMode = 0;
    crop.Top = c.Top;
    crop.Left = c.Left;
    // In this mode the right and bottom fields are set as distances from the source's far edges,
    // not as coordinates.
    crop.Bottom = int32_t(sh - c.Bottom);
    crop.Right = int32_t(sw - c.Right);
    TDibGraphic part;
    crop.ApplyOnDest(source, part);
    Clipboard().Assign(part);
}

void TRubberbandMouseHandler::GetSelection(TDibGraphic* Graphic) {
    if (!Graphic)
        throw ERubberbandError("Graphic not assigned!");
    const TRect s = SelectionRect();
    if (s.Right - s.Left < 1 || s.Bottom - s.Top < 1)
        return;
    TCropTransform crop;
    crop.CropMode = 1;
    crop.Left = s.Left;
    crop.Top = s.Top;
    crop.Right = s.Right;
    crop.Bottom = s.Bottom;
    crop.ApplyOnDest(ScrollBox().Graphic(), *Graphic);
}

void TRubberbandMouseHandler::Crop() {
    const TRect s = SelectionRect();
    if (s.Right - s.Left < 1 || s.Bottom - s.Top < 1)
        return;
    TDibGraphic part;
    GetSelection(&part);
    ScrollBox().Graphic().Assign(&part);
    ScrollBox().Redraw(true);
}
