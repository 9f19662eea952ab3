#pragma once

#include "imaging/DibGraphic.h"
#include "viewer/ViewerTypes.h"

#include <QWidget>

#include <functional>
#include <memory>

// The picture control inside the scroll box: shows its graphic (the display graphic)
// at its natural size, never stretched, and hands its mouse input to the scroll box.
//
// Painting copies only the exposed rows and columns of the graphic (bottom-up DIB
// rows read directly, no full-image conversion), so scrolling costs no more than the
// strip that came into view. After the pixels, Overlay draws what the mouse handler
// shows over the image, in display pixels.
class TDisplayImage : public QWidget {
public:
    explicit TDisplayImage(QWidget* Parent);

    TDibGraphic& Graphic() { return *m_Graphic; }
    const TDibGraphic& Graphic() const { return *m_Graphic; }

    std::function<void(QPainter&)> Overlay;
    // Mouse input in display pixels.
    std::function<void(TMouseButton, TShiftState, int, int)> OnMouseDown;
    std::function<void(TMouseButton, TShiftState, int, int)> OnMouseUp;
    std::function<void(TShiftState, int, int)> OnMouseMove;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Called after every paint (the program's timing log listens here).
    std::function<void()> OnPainted;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    std::unique_ptr<TDibGraphic> m_Graphic;
    bool m_Pressed = false;
};

// The part Rect (clipped to the graphic) of Graphic as a top-down 24 or 32-bit image.
QImage DibRectToQImage(const TDibGraphic& Graphic, const QRect& Rect);

// Qt's mouse state in the viewer's terms.
TShiftState ShiftStateOf(const QMouseEvent& Event);
TMouseButton MouseButtonOf(const QMouseEvent& Event);
