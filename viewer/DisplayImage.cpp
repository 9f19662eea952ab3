/*
 * Paints a widget straight from a DIB graphic and turns Qt mouse events into the viewer's
 * callbacks. paintEvent converts each exposed rectangle of the graphic with DibRectToQImage, then
 * lets Overlay draw over the same region and finally calls OnPainted. Press, release, move and
 * double-click events are mapped to TMouseButton and TShiftState values and passed on in widget
 * pixels, with m_Pressed linking a press to the release that may make it a click.
 */
#include "viewer/DisplayImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>

TDisplayImage::TDisplayImage(QWidget* Parent)
    : QWidget(Parent), m_Graphic(std::make_unique<TDibGraphic>()) {
    // Every exposed pixel is painted from the graphic: nothing to erase first, and
    // Qt may scroll the image by moving what is already on screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

// Rect is clipped to the graphic first, so a paint rectangle reaching past its edge (say 800 wide
// over a 600-wide graphic) converts only the 600 columns that exist; an empty result or empty
// graphic gives a null image, which paintEvent skips.
QImage DibRectToQImage(const TDibGraphic& Graphic, const QRect& Rect) {
    const QRect r = Rect.intersected(QRect(0, 0, Graphic.Width(), Graphic.Height()));
    if (r.isEmpty() || Graphic.IsEmpty())
        return QImage();
    // True-colour rows are 3 bytes a pixel and are copied unchanged into a Format_BGR888 image, so
    // each row is one memcpy of width*3 bytes starting at byte left*3.
    if (Graphic.ImageFormat() == ifTrueColor) {
        QImage image(r.width(), r.height(), QImage::Format_BGR888);
        const size_t bytes = size_t(r.width()) * 3;
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(image.scanLine(y), Graphic.ScanLine(r.top() + y) + size_t(r.left()) * 3,
                        bytes);
        return image;
    }
    // Palette formats: the palette once as 32-bit colours, then one lookup a pixel.
    QRgb colours[256];
    // All 256 entries are read whatever the bit depth; 4-bit and 1-bit indices only reach the
    // first 16 and 2 of them.
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = Graphic.LogPalette.palPalEntry[i];
        colours[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }
    const int bits = Graphic.BitCount();
    QImage image(r.width(), r.height(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t* row = Graphic.ScanLine(r.top() + y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const int sx = r.left() + x;
            int index;
            // Worked cases: at 4 bits, pixel 5 is the low nibble of byte 2 (odd pixels low, even
            // high); at 1 bit, pixel 10 is bit 5 of byte 1, the leftmost pixel being the top bit.
            // Any depth other than 8 or 4 is read as 1 bit.
            if (bits == 8)
                index = row[sx];
            else if (bits == 4)
                index = (sx & 1) ? row[sx >> 1] & 0x0F : row[sx >> 1] >> 4;
            else
                index = (row[sx >> 3] >> (7 - (sx & 7))) & 1;
            out[x] = colours[index];
        }
    }
    return image;
}

// The region's rectangles are converted one by one rather than its bounding box, so two exposed
// strips do not convert the area between them.
void TDisplayImage::paintEvent(QPaintEvent* Event) {
    QPainter painter(this);
    for (const QRect& rect : Event->region()) {
        const QImage part = DibRectToQImage(*m_Graphic, rect);
        if (!part.isNull())
            painter.drawImage(rect.topLeft(), part);
    }
    // The overlay is clipped to the same region, so it cannot draw over parts Qt is not repainting
    // in this event.
    if (Overlay) {
        painter.setClipRegion(Event->region());
        Overlay(painter);
    }
    // The painter is ended before OnPainted, so the listener runs after every drawing step of this
    // event has finished.
    painter.end();
    if (OnPainted)
        OnPainted();
}

// buttons() holds the buttons down at the time of the event, so on a release the button just
// released is no longer in the state.
TShiftState ShiftStateOf(const QMouseEvent& Event) {
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = Event.modifiers();
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    const Qt::MouseButtons b = Event.buttons();
    if (b & Qt::LeftButton)
        s |= ssLeft;
    if (b & Qt::RightButton)
        s |= ssRight;
    if (b & Qt::MiddleButton)
        s |= ssMiddle;
    if (Event.type() == QEvent::MouseButtonDblClick)
        s |= ssDouble;
    return s;
}

// Any other button, including no button on a move, maps to mbLeft.
TMouseButton MouseButtonOf(const QMouseEvent& Event) {
    switch (Event.button()) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

void TDisplayImage::mousePressEvent(QMouseEvent* Event) {
    m_Pressed = true;
    const QPoint p = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(MouseButtonOf(*Event), ShiftStateOf(*Event), p.x(), p.y());
}

void TDisplayImage::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    // A click is a press and release of the left button on the image.
    const bool click = m_Pressed && Event->button() == Qt::LeftButton && rect().contains(p);
    // Cleared before calling out, so a release with no press before it is never a click.
    m_Pressed = false;
    if (click && OnClick)
        OnClick();
    if (OnMouseUp)
        OnMouseUp(MouseButtonOf(*Event), ShiftStateOf(*Event), p.x(), p.y());
}

void TDisplayImage::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(ShiftStateOf(*Event), p.x(), p.y());
}

// Qt sends a double-click in place of the second press, so it is also handled as a press; this
// keeps OnMouseDown and the press/release pairing that makes a click.
void TDisplayImage::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnDblClick)
        OnDblClick();
    mousePressEvent(Event);
}
