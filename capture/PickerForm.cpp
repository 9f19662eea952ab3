#include "capture/PickerForm.h"

#include "capture/GrabScreen.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The hand in its own coordinates: the finger points straight up with its tip at
// (0, 0); the drawing turns it by 45 degrees so the tip points to the top left.
QPainterPath HandOutline() {
    QPainterPath finger;
    finger.moveTo(0, 0);
    finger.cubicTo(1.5, 0.3, 3, 1.5, 3, 4);
    finger.lineTo(3, 16);
    finger.lineTo(-3, 16);
    finger.lineTo(-3, 4);
    finger.cubicTo(-3, 1.5, -1.5, 0.3, 0, 0);
    QPainterPath fist;
    fist.addRoundedRect(QRectF(-6, 13, 16, 15), 4, 4);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-9, 16, 6, 9), 3, 3);
    return finger.united(fist).united(thumb);
}

} // namespace

QImage PickerCursorImage() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QTransform turn;
    turn.rotate(-45);
    const QPainterPath hand = turn.map(HandOutline());
    // Shadow: a black dot pattern two pixels down and right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Qt::black, Qt::Dense4Pattern));
    painter.drawPath(hand.translated(2, 2));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(hand);
    // Knuckle creases.
    painter.drawLine(turn.map(QLineF(3, 17, 3, 21)));
    painter.drawLine(turn.map(QLineF(6.5, 17, 6.5, 21)));
    painter.end();
    // Whatever the rasteriser did at the very tip, the hot spot pixel is solid.
    image.setPixel(0, 0, qRgb(0, 0, 0));
    return image;
}

QCursor PickerCursor() {
    return QCursor(QPixmap::fromImage(PickerCursorImage()), 0, 0);
}

TForm3::TForm3(platform::IScreen& Screen) {
    setWindowTitle("Form3");
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Window);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(PickerCursor());
    m_Snapshot = GrabScreen(Screen);
    const platform::TScreenRect screen = PrimaryScreenRect();
    const qreal ratio = devicePixelRatioF();
    setGeometry(0, 0, int(screen.Right / ratio), int(screen.Bottom / ratio));
}

TForm3::~TForm3() {
    // The picker may have left an application-wide cursor behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool TForm3::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(Event);
}

void TForm3::FormActivate() {
    setCursor(PickerCursor());
}

void TForm3::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), m_Snapshot);
}

void TForm3::mouseReleaseEvent(QMouseEvent*) {
    accept();
}
