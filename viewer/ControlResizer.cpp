/*
 * A Qt frame widget sits over a target widget on the same parent, with eight square handle widgets
 * centred on its border: pressing the frame starts a move, pressing a handle starts a resize.
 * During a drag the frame and handles stay put while a TResizerOutline overlay on the parent shows
 * an XOR outline of m_NewBounds. DrawOutline is called once to erase the old outline and once to
 * draw the new. On release the new bounds are applied, FitTarget places the target inside the
 * frame with a BoxSize margin, and DoMoved or DoResized fires. m_Changing, raised by TFlagGuard in
 * SetTargetControl, shuts out mouse input while events are processed. m_Visible keeps the owner's
 * visibility apart from the hiding Qt does on reparenting.
 */
#include "viewer/ControlResizer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// As a clamp bound it leaves that direction unlimited. -kInfinity is INT_MIN + 1, so negating it
// cannot overflow.
constexpr int kInfinity = INT_MAX; // 2147483647; -kInfinity is the other end

// TColor is read as 0xRRGGBB: bits 16-23 are red, 8-15 green, 0-7 blue.
QColor ToQColor(TColor Color) {
    return QColor(int((Color >> 16) & 0xFF), int((Color >> 8) & 0xFF), int(Color & 0xFF));
}

// Indexed by THandlePosition. NW/SE share the falling diagonal cursor, N/S the vertical, NE/SW the
// rising diagonal and E/W the horizontal.
const Qt::CursorShape kHandleCursors[TControlResizer::kHandleCount] = {
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
};

// Raises a flag for the length of a scope and lowers it on every way out.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : m_Flag(Flag) { m_Flag = true; }
    ~TFlagGuard() { m_Flag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_Flag;
};

} // namespace

// A filled square on the frame's parent that passes its mouse input to the resizer.
class TResizerHandle : public QWidget {
public:
    // Position must be a THandlePosition index (0 to 7); it selects the cursor and tells the owner
    // which corner or edge moves.
    TResizerHandle(TControlResizer& Owner, int Position, QWidget* Parent)
        : QWidget(Parent), m_Owner(Owner), m_Position(Position) {
        // paintEvent fills the whole rect, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(kHandleCursors[Position]);
    }

    int Position() const { return m_Position; }
    void SetColor(const QColor& Color) {
        m_Color = Color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_Color); }
    // The owner calls ignore() on presses it rejects, so they pass on to the parent as usual.
    void mousePressEvent(QMouseEvent* Event) override { m_Owner.HandleMouseDown(this, Event); }
    void mouseMoveEvent(QMouseEvent* Event) override { m_Owner.HandleMouseMove(this, Event); }
    void mouseReleaseEvent(QMouseEvent* Event) override { m_Owner.HandleMouseUp(this, Event); }

private:
    TControlResizer& m_Owner;
    int m_Position;
    // Black only until CreateHandles sets the owner's BoxColor right after construction.
    QColor m_Color = Qt::black;
};

// Laid over the whole parent for the length of a drag. Every outline is inverted onto what
// lies beneath, so outlines combine by exclusive-or: drawing the same one again removes it.
class TResizerOutline : public QWidget {
public:
    explicit TResizerOutline(QWidget* Parent) : QWidget(Parent) {
        // Mouse events pass through to the frame or handle holding the grab. The overlay covers
        // the parent's rect as it is when the drag starts.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(Parent->rect());
    }

    // Rect is (Left, Top, Left + Width, Top + Height) of the outermost rectangle.
    void Toggle(const TRect& Rect, int LineSize) {
        // A matching rect and width means this outline is the one shown, so it is removed;
        // otherwise it is added. Toggling the same pair twice leaves the list as it was.
        auto Found = std::find_if(m_Outlines.begin(), m_Outlines.end(), [&](const TOutline& O) {
            return O.Rect == Rect && O.LineSize == LineSize;
        });
        if (Found != m_Outlines.end())
            m_Outlines.erase(Found);
        else
            m_Outlines.push_back({Rect, LineSize});
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        // White XOR the destination inverts each pixel. Two overlapping outlines in the list
        // cancel where they cross.
        Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const TOutline& Outline : m_Outlines)
            for (int i = 0; i < Outline.LineSize; ++i)
                InvertFrame(Painter, Outline.Rect.Left + i, Outline.Rect.Top + i,
                            Outline.Rect.Right - i, Outline.Rect.Bottom - i);
    }

private:
    struct TOutline {
        TRect Rect;
        int LineSize;
    };

    // The border pixels of (L, T, R, B), right and bottom exclusive, each inverted once.
    static void InvertFrame(QPainter& Painter, int L, int T, int R, int B) {
        // A rect with no width or height draws nothing.
        if (R <= L || B <= T)
            return;
        const QColor Invert(255, 255, 255);
        // Every border pixel is filled exactly once, since a second fill would cancel the first
        // under XOR. The top row spans the full width, the bottom row is drawn only when the
        // height exceeds 1, and the sides skip both rows.
        Painter.fillRect(L, T, R - L, 1, Invert);
        if (B - T > 1)
            Painter.fillRect(L, B - 1, R - L, 1, Invert);
        if (B - T > 2) {
            // With height 2 there are no side pixels left; a width of 1 has a single column, so
            // the right side is skipped.
            Painter.fillRect(L, T + 1, 1, B - T - 2, Invert);
            if (R - L > 1)
                Painter.fillRect(R - 1, T + 1, 1, B - T - 2, Invert);
        }
    }

    std::vector<TOutline> m_Outlines;
};

TControlResizer::TControlResizer(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setCursor(Qt::SizeAllCursor);
    // The frame starts at 25 x 25, draws nothing and shows the move cursor.
    resize(25, 25);
}

TControlResizer::~TControlResizer() {
    // The outline and the handles belong to the parent, not to the frame, so they are deleted
    // here. A QPointer whose widget is already gone yields nullptr, which delete ignores.
    delete m_Outline.data();
    for (QPointer<TResizerHandle>& Handle : m_Handles) {
        // A handle that holds the explicit grab of a resize gives it up before it is deleted.
        if (Handle && QWidget::mouseGrabber() == Handle)
            Handle->releaseMouse();
        delete Handle.data();
    }
}

void TControlResizer::SetTargetControl(QWidget* Value) {
    // m_Changing stays raised until return, so a nested call from processEvents is ignored.
    if (Value == m_Target || m_Changing)
        return;
    TFlagGuard Changing(m_Changing);
    HideHandles();
    if (Value) {
        SetParentWidget(Value->parentWidget());
        m_Target = Value;
        // Any of these event runs may delete the target; m_Target, a QPointer, then reads nullptr.
        QCoreApplication::processEvents();
        // The target may have gone while events ran.
        if (m_Target) {
            const QRect R = m_Target->geometry();
            // The frame is the target grown by BoxSize on every side. A target at (100, 50) sized
            // 40 x 20 with BoxSize 5 gives a frame at (95, 45) sized 50 x 30.
            SetBounds(R.x() - m_BoxSize, R.y() - m_BoxSize, R.width() + 2 * m_BoxSize,
                      R.height() + 2 * m_BoxSize);
        }
        QCoreApplication::processEvents();
        raise();
        QCoreApplication::processEvents();
        // Creates the handles on first use and places them on the new parent.
        ShowHandles();
    } else {
        SetParentWidget(nullptr);
        m_Target = nullptr;
        QCoreApplication::processEvents();
    }
}

void TControlResizer::SetBoxSize(int Value) {
    // Only the handles are placed again; the frame and the target keep their geometry.
    m_BoxSize = Value;
    PlaceHandles();
}

void TControlResizer::SetBoxColor(TColor Value) {
    m_BoxColor = Value;
    for (TResizerHandle* Handle : m_Handles)
        if (Handle)
            Handle->SetColor(ToQColor(m_BoxColor));
}

QWidget* TControlResizer::HandleAt(int Index) const {
    if (Index < 0 || Index >= kHandleCount)
        return nullptr;
    // nullptr for a handle not created yet.
    return m_Handles[Index];
}

void TControlResizer::SetBounds(int L, int T, int W, int H) {
    setGeometry(L, T, W, H);
    PlaceHandles();
}

TRect TControlResizer::BoundsRect() const {
    return {x(), y(), x() + width(), y() + height()};
}

void TControlResizer::SetParentWidget(QWidget* Parent) {
    // setParent hides a visible widget through setVisible(false), which is no request of
    // the owner's to hide the frame.
    const bool Visible = m_Visible;
    // m_Visible is restored after setParent, which calls setVisible(false) on a visible widget.
    setParent(Parent);
    m_Visible = Visible;
    for (TResizerHandle* Handle : m_Handles)
        if (Handle)
            Handle->setParent(Parent);
    // A frame without a parent would turn into a window of its own.
    if (Parent && m_Visible)
        QWidget::setVisible(true);
}

void TControlResizer::setVisible(bool Visible) {
    m_Visible = Visible;
    QWidget::setVisible(Visible);
    // Without a visible parent no hide event comes, but the handles must not appear with it.
    if (!Visible)
        HideHandles();
}

void TControlResizer::DoResized(const TRect& OldBounds, const TRect& NewBounds) {
    if (OnResized)
        OnResized(this, OldBounds, NewBounds);
}

void TControlResizer::DoMoved(const TRect& OldBounds, const TRect& NewBounds) {
    if (OnMoved)
        OnMoved(this, OldBounds, NewBounds);
}

void TControlResizer::CreateHandles() {
    for (int i = 0; i < kHandleCount; ++i) {
        if (m_Handles[i])
            continue;
        // Created on the frame's current parent, possibly none; SetParentWidget moves them later.
        m_Handles[i] = new TResizerHandle(*this, i, parentWidget());
        m_Handles[i]->SetColor(ToQColor(m_BoxColor));
    }
}

void TControlResizer::PlaceHandles() {
    const int L = x(), T = y(), W = width(), H = height();
    // a is half a handle, so each handle is centred on the frame's border. With L = 95, W = 50 and
    // s = 5: Left = 93, Center = 117, Right = 142. The order of Corners follows THandlePosition.
    const int s = m_BoxSize, a = s / 2;
    const int Left = L - a, Center = L + (W - s) / 2, Right = L + W + a - s;
    const int Top = T - a, Middle = T + (H - s) / 2, Bottom = T + H + a - s;
    const QPoint Corners[kHandleCount] = {
        {Left, Top},     {Center, Top},    {Right, Top},   {Right, Middle},
        {Right, Bottom}, {Center, Bottom}, {Left, Bottom}, {Left, Middle},
    };
    for (int i = 0; i < kHandleCount; ++i)
        if (m_Handles[i])
            m_Handles[i]->setGeometry(Corners[i].x(), Corners[i].y(), s, s);
}

void TControlResizer::ShowHandles() {
    CreateHandles();
    PlaceHandles();
    // A handle without a parent would be a window of its own.
    if (!parentWidget())
        return;
    for (TResizerHandle* Handle : m_Handles) {
        // Every handle exists here because CreateHandles ran first.
        Handle->show();
        // Above the frame, which covers their inner halves.
        Handle->raise();
    }
}

void TControlResizer::HideHandles() {
    for (TResizerHandle* Handle : m_Handles)
        if (Handle)
            Handle->hide();
    if (QWidget* Parent = parentWidget(); Parent && Parent->isVisible())
        Parent->repaint();
}

void TControlResizer::FitTarget() {
    // Nothing happens while the target is being changed, while the frame is hidden, or without a
    // target.
    if (m_Changing || !m_Visible || !m_Target)
        return;
    const int s = m_BoxSize;
    // A frame 10 wide with BoxSize 5 leaves no room, so the target keeps its geometry.
    if (width() - 2 * s > 0 && height() - 2 * s > 0)
        m_Target->setGeometry(x() + s, y() + s, width() - 2 * s, height() - 2 * s);
}

void TControlResizer::BeginOutline() {
    if (QWidget* Parent = parentWidget()) {
        // A new overlay for each drag. Without a parent no outline is drawn, but DrawOutline still
        // fires the events.
        m_Outline = new TResizerOutline(Parent);
        m_Outline->raise();
        m_Outline->show();
    }
}

void TControlResizer::EndOutline() {
    delete m_Outline.data();
}

void TControlResizer::DrawOutline() {
    const TBounds& N = m_NewBounds;
    if (m_Outline)
        m_Outline->Toggle({N.Left, N.Top, N.Left + N.Width, N.Top + N.Height}, m_LineSize);
    // The reported new bounds are m_NewBounds shrunk by BoxSize on every side, which is where
    // FitTarget would put the target.
    const TControlResizerEvent& Event = m_Moving ? OnMoving : OnResizing;
    if ((m_Moving || m_Sizing) && Event) {
        const int s = m_BoxSize;
        Event(this, BoundsRect(),
              {N.Left + s, N.Top + s, N.Left + N.Width - s, N.Top + N.Height - s});
    }
}

void TControlResizer::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !m_Movable || m_Changing || m_Moving || m_Sizing) {
        QWidget::mousePressEvent(Event);
        return;
    }
    // The frame stays visible throughout, so Qt's implicit grab of the press holds the
    // mouse for it until the release.
    m_PressPoint = -Event->position().toPoint();
    m_Moving = true;
    HideHandles();
    // The first outline sits exactly on the frame.
    m_NewBounds = {x(), y(), width(), height()};
    BeginOutline();
    DrawOutline();
}

void TControlResizer::mouseMoveEvent(QMouseEvent* Event) {
    if (!m_Moving || m_Changing)
        return;
    // Removes the outline shown before the bounds change; the second call draws the new one.
    DrawOutline();
    const QPoint d = Event->position().toPoint() + m_PressPoint;
    m_NewBounds.Left = x() + d.x();
    m_NewBounds.Top = y() + d.y();
    DrawOutline();
}

void TControlResizer::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !m_Moving || m_Changing)
        return;
    DrawOutline();
    EndOutline();
    m_Moving = false;
    // A release at the starting place applies nothing and fires no OnMoved; the handles still come
    // back.
    if (m_NewBounds.Left != x() || m_NewBounds.Top != y()) {
        const TRect OldBounds = BoundsRect();
        SetBounds(m_NewBounds.Left, m_NewBounds.Top, m_NewBounds.Width, m_NewBounds.Height);
        FitTarget();
        DoMoved(OldBounds, BoundsRect());
    }
    ShowHandles();
}

void TControlResizer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!m_Moving && !m_Sizing)
        ShowHandles();
}

void TControlResizer::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    HideHandles();
}

void TControlResizer::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    PlaceHandles();
}

void TControlResizer::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    PlaceHandles();
}

void TControlResizer::HandleMouseDown(TResizerHandle* Handle, QMouseEvent* Event) {
    // ignore() lets the press go on to the parent as an unhandled event.
    if (Event->button() != Qt::LeftButton || !m_Resizable || m_Changing || m_Moving || m_Sizing) {
        Event->ignore();
        return;
    }
    // Before hiding: Qt lets only a visible widget take the mouse, and keeps the grab once
    // it is hidden, whereas the implicit grab of the press would go with the handle.
    Handle->grabMouse();
    HideHandles();
    // The press point is in the handle's coordinates. The grab keeps delivering positions relative
    // to this hidden handle.
    m_PressPoint = -Event->position().toPoint();
    m_SizingHandle = Handle->Position();
    const int W = width(), H = height();
    // The ranges clamp the pointer in handle coordinates. Zero on the axis an edge handle does not
    // move, ±kInfinity where the side may grow freely, and W, H, -W or -H stop the moved side
    // about one frame width or height back towards the opposite side.
    switch (m_SizingHandle) {
    case hpNW:
        m_RangeMin = {-kInfinity, -kInfinity}, m_RangeMax = {W, H};
        break;
    case hpN:
        m_RangeMin = {0, -kInfinity}, m_RangeMax = {0, H};
        break;
    case hpNE:
        m_RangeMin = {-W, -kInfinity}, m_RangeMax = {kInfinity, H};
        break;
    case hpE:
        m_RangeMin = {-W, 0}, m_RangeMax = {kInfinity, 0};
        break;
    case hpSE:
        m_RangeMin = {-W, -H}, m_RangeMax = {kInfinity, kInfinity};
        break;
    case hpS:
        m_RangeMin = {0, -H}, m_RangeMax = {0, kInfinity};
        break;
    case hpSW:
        m_RangeMin = {-kInfinity, -H}, m_RangeMax = {W, kInfinity};
        break;
    case hpW:
        m_RangeMin = {-kInfinity, 0}, m_RangeMax = {W, 0};
        break;
    }
    m_NewBounds = {x(), y(), width(), height()};
    BeginOutline();
    DrawOutline();
    // Raised after the first DrawOutline, so OnResizing is not fired for that first outline.
    m_Sizing = true;
}

void TControlResizer::HandleMouseMove(TResizerHandle* Handle, QMouseEvent* Event) {
    // Only moves of the handle that started the resize count.
    if (!m_Sizing || m_Changing || Handle->Position() != m_SizingHandle)
        return;
    DrawOutline();
    m_NewBounds = ResizedBounds(Event->position().toPoint());
    m_NewBounds.Width = std::max(m_NewBounds.Width, m_MinWidth);
    m_NewBounds.Height = std::max(m_NewBounds.Height, m_MinHeight);
    DrawOutline();
}

void TControlResizer::HandleMouseUp(TResizerHandle* Handle, QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !m_Sizing || m_Changing ||
        Handle->Position() != m_SizingHandle) {
        Event->ignore();
        return;
    }
    // Ends the explicit grab taken in HandleMouseDown.
    Handle->releaseMouse();
    DrawOutline();
    EndOutline();
    m_Sizing = false;
    // MinWidth and MinHeight shape only the outline.
    const TBounds B = ResizedBounds(Event->position().toPoint());
    const TRect OldBounds = BoundsRect();
    SetBounds(B.Left, B.Top, B.Width, B.Height);
    ShowHandles();
    FitTarget();
    DoResized(OldBounds, BoundsRect());
}

TControlResizer::TBounds TControlResizer::ResizedBounds(QPoint Pointer) const {
    // For hpSE, a press at (2, 3) on the handle and a release at (12, 3) give dx = 10 and dy = 0,
    // so the width grows by 10.
    const int px = std::clamp(Pointer.x(), m_RangeMin.x(), m_RangeMax.x());
    const int py = std::clamp(Pointer.y(), m_RangeMin.y(), m_RangeMax.y());
    const int dx = px + m_PressPoint.x(), dy = py + m_PressPoint.y();
    const int L = x(), T = y(), W = width(), H = height();
    switch (m_SizingHandle) {
    case hpNW:
        return {L + dx, T + dy, W - dx, H - dy};
    case hpN:
        return {L, T + dy, W, H - dy};
    case hpNE:
        return {L, T + dy, W + dx, H - dy};
    case hpE:
        return {L, T, W + dx, H};
    case hpSE:
        return {L, T, W + dx, H + dy};
    case hpS:
        return {L, T, W, H + dy};
    case hpSW:
        return {L + dx, T, W - dx, H + dy};
    default: // hpW
        return {L + dx, T, W - dx, H};
    }
}
