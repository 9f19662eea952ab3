/*
 * Implements the base mark: a Qt child widget that keeps its rectangle in source-image pixels and
 * maps it to on-screen bounds through Zoom and the editor's scroll positions. SetMarkRect and
 * SetZoom compute m_Bounds, ApplyBounds hands them to the widget and to the resizer, and Changed
 * asks for a repaint. Painting builds a bitmap at source resolution with CreateBitmap, and DrawTo
 * stretches it over the bounds, either into a DIB or through a QPainter. Mouse and menu input goes
 * to the owning editor's handlers. In edit mode a resizer, created on first use, moves and resizes
 * the mark through FollowResizer.
 */
#include "viewer/annotations/GenericMark.h"

#include "imaging/Exceptions.h"
#include "viewer/ControlResizer.h"
#include "viewer/DisplayImage.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"
#include "viewer/annotations/AnnotationsEditor.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Saturates a 64-bit intermediate into int, so bounds computed from large rectangles and scroll
// offsets stop at the int limits instead of wrapping.
int ClampInt(int64_t Value) {
    return static_cast<int>(std::clamp<int64_t>(Value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// A rectangle with zero or negative width or height counts as empty; SetMarkRect skips clamping
// then.
bool IsEmptyRect(const TRect& R) {
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

} // namespace

QImage NewMarkImage(int64_t Width, int64_t Height, TColor Color, int DotsPerInch) {
    // Each side is checked before multiplying, so Width * Height is at most 32767 squared and
    // cannot overflow int64. The pixel cap is 2^26, for example 8192 x 8192.
    constexpr int64_t kMaxSide = 32767;
    constexpr int64_t kMaxPixels = int64_t(1) << 26;
    if (Width < 1 || Height < 1 || Width > kMaxSide || Height > kMaxSide ||
        Width * Height > kMaxPixels)
        throw ELumivorError("Mark too large to draw");
    QImage image(static_cast<int>(Width), static_cast<int>(Height), QImage::Format_RGB32);
    if (image.isNull())
        throw ELumivorError("Mark too large to draw");
    // Only the low 24 bits of Color are used, and alpha is forced opaque.
    image.fill(QColor::fromRgb(0xFF000000u | (Color & 0xFFFFFFu)));
    // Dots per inch become dots per metre: 96 / 0.0254 = 3779.5, rounded to 3780. A resolution
    // below 1 is treated as 1.
    const int dpm = static_cast<int>(std::lround(std::max(DotsPerInch, 1) / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

TColor CommonKeyColor(TColor Color) {
    // The key must differ from the mark's colour, or the mark's own pixels would be keyed out.
    // ColorToRGB first turns a system colour into its RGB value.
    return ColorToRGB(Color) == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
}

TGenericMark::TGenericMark(TObject* Owner)
    : QWidget(nullptr), m_Editor(dynamic_cast<TAnnotationsEditor*>(Owner)) {
    if (!m_Editor)
        throw Exception("Invalid Parent for Mark");
    setFocusPolicy(Qt::ClickFocus);
    m_PopupMenu = m_Editor->PopupMenu();
    m_DisplayRect = m_Editor->DisplayRect();
    m_DisplayResolution = m_Editor->DisplayResolution();
}

TGenericMark::~TGenericMark() {
    // The QPointer is null once the resizer has been destroyed elsewhere, and deleting null does
    // nothing.
    delete m_Resizer.data();
}

int TGenericMark::RoundEven(double Value) {
    // Only NaN compares unequal to itself; it yields 0.
    if (!(Value == Value))
        return 0;
    // In the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
    // Results past the int range saturate below.
    const double r = std::nearbyint(Value);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

TRect TGenericMark::ScaleRect(const TRect& R, double Zoom) {
    // Zoom is a percentage: Left 101 at zoom 50 gives 50.5, which rounds to 50.
    return {RoundEven(R.Left * Zoom / 100), RoundEven(R.Top * Zoom / 100),
            RoundEven(R.Right * Zoom / 100), RoundEven(R.Bottom * Zoom / 100)};
}

void TGenericMark::SetMarkRect(const TRect& R) {
    TRect r = R;
    // An inverted rectangle covers the same area; kept inverted it could not be drawn.
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    // Each side is clamped on its own, so a rectangle wholly outside DisplayRect collapses onto
    // its edge.
    if (!IsEmptyRect(m_DisplayRect)) {
        const TRect& d = m_DisplayRect;
        r.Left = std::clamp(r.Left, d.Left, d.Right);
        r.Right = std::clamp(r.Right, d.Left, d.Right);
        r.Top = std::clamp(r.Top, d.Top, d.Bottom);
        r.Bottom = std::clamp(r.Bottom, d.Top, d.Bottom);
    }
    m_MarkRect = r;
    // Bounds are the scaled rectangle moved by the scroll positions. MarkRect {10, 20, 110, 70} at
    // zoom 200 scales to {20, 40, 220, 140}; with horizontal scroll 30 and vertical scroll 0 the
    // bounds are {-10, 40, 190, 140}.
    const TRect b = ScaleRect(r, m_Zoom);
    const int h = m_Editor->HorzScrollPosition(), v = m_Editor->VertScrollPosition();
    m_Bounds = {ClampInt(int64_t(b.Left) - h), ClampInt(int64_t(b.Top) - v),
                ClampInt(int64_t(b.Right) - h), ClampInt(int64_t(b.Bottom) - v)};
    ApplyBounds();
    Changed();
}

void TGenericMark::SetZoom(double Value) {
    m_Zoom = Value;
    // Bounds are recomputed from MarkRect without clamping it again.
    m_Bounds = ScaleRect(m_MarkRect, Value);
    ApplyBounds();
    Changed();
}

void TGenericMark::ApplyBounds() {
    // Width and height are taken in 64 bits and floored at 0, so inverted or overflowing bounds
    // never give a negative size.
    const int w = ClampInt(std::max<int64_t>(0, int64_t(m_Bounds.Right) - m_Bounds.Left));
    const int h = ClampInt(std::max<int64_t>(0, int64_t(m_Bounds.Bottom) - m_Bounds.Top));
    // Geometry goes to the widget only while it has a parent, so a parentless mark never becomes a
    // top-level window.
    if (parentWidget())
        setGeometry(m_Bounds.Left, m_Bounds.Top, w, h);
    if (m_EditMode && m_Resizer)
        m_Resizer->SetBounds(m_Bounds.Left, m_Bounds.Top, w, h);
}

void TGenericMark::SetDisplaySurface(QWidget* Surface) {
    if (Surface == parentWidget())
        return;
    // Qt hides a widget whose parent changes, so visibility is restored from m_Visible afterwards.
    setParent(Surface);
    // The resizer must sit on the same surface as the mark to overlay it.
    if (m_Resizer)
        m_Resizer->SetParentWidget(Surface);
    ApplyBounds();
    if (Surface)
        setVisible(m_Visible);
}

void TGenericMark::SetMarkVisible(bool Value) {
    m_Visible = Value;
    if (parentWidget())
        setVisible(Value);
}

void TGenericMark::SetDisplayResolution(int Value) {
    // An equal value returns early and skips a needless repaint.
    if (Value == m_DisplayResolution)
        return;
    m_DisplayResolution = Value;
    Changed();
}

void TGenericMark::SetMarkColor(TColor Value) {
    if (Value == m_MarkColor)
        return;
    m_MarkColor = Value;
    Changed();
}

void TGenericMark::SetPopupMenu(QMenu* Menu) {
    m_PopupMenu = Menu;
}

void TGenericMark::Changed() {
    // A parentless mark has no visible surface, so nothing is repainted.
    if (parentWidget())
        update();
}

void TGenericMark::FollowResizer(const TRect& NewBounds) {
    // The inverse of the mapping in SetMarkRect: the scroll positions are added back and the zoom
    // is divided out. A zoom of 0 or less is taken as 100 so it is never divided by. Bounds Left
    // -10 with scroll 30 at zoom 200 gives (-10 + 30) / 200 * 100 = 10.
    const double zoom = m_Zoom > 0 ? m_Zoom : 100;
    const int h = m_Editor->HorzScrollPosition(), v = m_Editor->VertScrollPosition();
    // SetMarkRect then reorders, clamps and recomputes the bounds, so the mark can snap back from
    // where the resizer left it.
    SetMarkRect({RoundEven((NewBounds.Left + double(h)) / zoom * 100),
                 RoundEven((NewBounds.Top + double(v)) / zoom * 100),
                 RoundEven((NewBounds.Right + double(h)) / zoom * 100),
                 RoundEven((NewBounds.Bottom + double(v)) / zoom * 100)});
}

void TGenericMark::SetEditMode(bool Value) {
    if (Value == m_EditMode)
        return;
    m_EditMode = Value;
    // The resizer lives beside the mark on its parent; a mark without a display surface
    // has nothing to show it on.
    if (Value && parentWidget()) {
        if (!m_Resizer) {
            // The resizer is created on first entry to edit mode. Both a move and a resize report
            // through FollowResizer, which turns the new box back into source-image pixels.
            m_Resizer = new TControlResizer(parentWidget());
            m_Resizer->SetTargetControl(this);
            if (!m_Resizer)
                return;
            auto follow = [this](TControlResizer*, const TRect&, const TRect& NewBounds) {
                FollowResizer(NewBounds);
            };
            m_Resizer->OnMoved = follow;
            m_Resizer->OnResized = follow;
            m_Resizer->SetMovable(true);
            m_Resizer->SetResizable(true);
            m_Resizer->SetBoxColor(0x0000FF);
            // Filtering the resizer's events lets eventFilter hand its double clicks and context
            // menus to the mark.
            m_Resizer->installEventFilter(this);
            m_ResizerObject = m_Resizer.data();
        }
        // The resizer is placed on the current bounds each time edit mode is entered, since the
        // mark may have moved while it was hidden.
        const int w = ClampInt(std::max<int64_t>(0, int64_t(m_Bounds.Right) - m_Bounds.Left));
        const int h = ClampInt(std::max<int64_t>(0, int64_t(m_Bounds.Bottom) - m_Bounds.Top));
        m_Resizer->SetBounds(m_Bounds.Left, m_Bounds.Top, w, h);
    }
    if (m_Resizer)
        m_Resizer->setVisible(Value && parentWidget());
}

TMarkBitmap TGenericMark::CreateBitmap() const {
    TMarkBitmap bitmap;
    // The size includes both edges: MarkRect {0, 0, 99, 49} gives a 100 x 50 bitmap, filled black
    // here as the base rendering.
    bitmap.Image = NewMarkImage(int64_t(m_MarkRect.Right) - m_MarkRect.Left + 1,
                                int64_t(m_MarkRect.Bottom) - m_MarkRect.Top + 1, 0x000000,
                                m_DisplayResolution);
    return bitmap;
}

void TGenericMark::DrawTo(TCanvas& Canvas, int X, int Y) {
    const TMarkBitmap bitmap = CreateBitmap();
    // The target is the current widget size, so the source-resolution bitmap is stretched to the
    // zoom. Empty bounds give a zero-size target, and nothing is drawn.
    const TRect target{X, Y,
                       ClampInt(X + std::max<int64_t>(0, int64_t(m_Bounds.Right) - m_Bounds.Left)),
                       ClampInt(Y + std::max<int64_t>(0, int64_t(m_Bounds.Bottom) - m_Bounds.Top))};
    // The canvas's copy mode is overwritten with the mark's own before drawing, whatever it held.
    Canvas.CopyMode = CopyMode();
    // A DIB-backed canvas is written pixel by pixel; otherwise drawing goes through the canvas's
    // painter.
    if (TDibGraphic* dib = Canvas.Dib()) {
        DrawMarkBitmap(*dib, target, bitmap, Canvas.CopyMode);
        return;
    }
    QPainter& painter = Canvas.BeginPaint();
    // Only the clipped part is built, or the whole device when the painter has no clip.
    const QRect clip = painter.hasClipping()
                           ? painter.clipBoundingRect().toAlignedRect()
                           : QRect(0, 0, painter.device()->width(), painter.device()->height());
    DrawMarkBitmap(painter, target, bitmap, Canvas.CopyMode, clip);
    Canvas.EndPaint();
}

void TGenericMark::paintEvent(QPaintEvent* Event) {
    // A broken mark paints nothing rather than breaking the view.
    try {
        QPainter painter(this);
        // Clipping to the exposed rectangle limits DrawMarkBitmap to the area that needs
        // repainting.
        painter.setClipRect(Event->rect());
        TCanvas canvas(painter);
        DrawTo(canvas, 0, 0);
    } catch (...) {
    }
}

void TGenericMark::WriteMark(TAnnotationWriter& Writer) const {
    // Fields are written in this order and ReadMark reads them back in the same order; subclasses
    // append theirs after.
    Writer.WriteRect(m_MarkRect);
    Writer.WriteBoolean(m_Visible);
    Writer.WriteColor(m_MarkColor);
}

void TGenericMark::ReadMark(TAnnotationReader& Reader) {
    // Reading goes through the setters, so the rectangle is reordered and clamped and the mark
    // repaints.
    SetMarkRect(Reader.ReadRect());
    SetMarkVisible(Reader.ReadBoolean());
    SetMarkColor(Reader.ReadColor());
}

void TGenericMark::mousePressEvent(QMouseEvent* Event) {
    // Only a left press can start a click.
    m_Pressed = Event->button() == Qt::LeftButton;
    if (m_Editor->OnMarkMouseDown)
        m_Editor->OnMarkMouseDown(this, MouseButtonOf(*Event), ShiftStateOf(*Event),
                                  Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TGenericMark::mouseMoveEvent(QMouseEvent* Event) {
    if (m_Editor->OnMarkMouseMove)
        m_Editor->OnMarkMouseMove(this, ShiftStateOf(*Event), Event->position().toPoint().x(),
                                  Event->position().toPoint().y());
}

void TGenericMark::mouseReleaseEvent(QMouseEvent* Event) {
    // A click is a left press followed by a left release that is still inside the mark.
    const bool click = m_Pressed && Event->button() == Qt::LeftButton &&
                       rect().contains(Event->position().toPoint());
    m_Pressed = false;
    // The mouse-up handler may destroy the mark, so the guarded pointer is checked before
    // OnMarkClick is called.
    QPointer<TGenericMark> self(this);
    if (m_Editor->OnMarkMouseUp)
        m_Editor->OnMarkMouseUp(this, MouseButtonOf(*Event), ShiftStateOf(*Event),
                                Event->position().toPoint().x(), Event->position().toPoint().y());
    if (click && self && m_Editor->OnMarkClick)
        m_Editor->OnMarkClick(this);
}

void TGenericMark::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Clearing the press flag keeps the release that follows a double click from counting as a
    // click.
    m_Pressed = false;
    if (Event->button() == Qt::LeftButton && m_Editor->OnMarkDblClick)
        m_Editor->OnMarkDblClick(this);
}

void TGenericMark::contextMenuEvent(QContextMenuEvent* Event) {
    ShowPopup(Event->globalPos());
}

void TGenericMark::ShowPopup(const QPoint& GlobalPos) {
    // When the editor sets a handler, it takes the place of the mark's own popup menu.
    if (m_Editor->OnMarkContextMenu)
        m_Editor->OnMarkContextMenu(this, GlobalPos.x(), GlobalPos.y());
    else if (m_PopupMenu)
        m_PopupMenu->exec(GlobalPos);
}

// The resizer lies over the selected mark and takes its mouse input: a double click and
// the popup menu there belong to the mark.
bool TGenericMark::eventFilter(QObject* Watched, QEvent* Event) {
    // Only the pointer is compared. A consumed event returns true, so the resizer does not also
    // handle it.
    if (Watched == m_ResizerObject) {
        if (Event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            if (m_Editor->OnMarkDblClick)
                m_Editor->OnMarkDblClick(this);
            return true;
        }
        if (Event->type() == QEvent::ContextMenu) {
            ShowPopup(static_cast<QContextMenuEvent*>(Event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
