/*
 * Draws the program's design with QPainter in a 48-unit square and renders it into transparent
 * pixmaps of any size. The icon gathers six square sizes, and the about picture uses a box that is
 * not square.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The design in a 48 x 48 box; Painter is scaled to the size wanted.
void DrawDesign(QPainter& Painter) {
    Painter.setRenderHint(QPainter::Antialiasing);
    // Camera body.
    Painter.setPen(QPen(QColor(20, 40, 70), 2));
    Painter.setBrush(QColor(52, 101, 164));
    Painter.drawRoundedRect(QRectF(4, 14, 40, 28), 5, 5);
    Painter.drawRect(QRectF(15, 9, 14, 6));
    // Lens.
    Painter.setBrush(QColor(230, 236, 245));
    Painter.drawEllipse(QPointF(24, 28), 10, 10);
    Painter.setBrush(QColor(30, 30, 40));
    Painter.drawEllipse(QPointF(24, 28), 6, 6);
    // The vane's arrow across the lens.
    Painter.setPen(QPen(QColor(245, 121, 0), 3, Qt::SolidLine, Qt::RoundCap));
    Painter.drawLine(QPointF(8, 40), QPointF(38, 10));
    // The triangle's tip at (42, 6) lies beyond the line's end at (38, 10), so the head covers the
    // line's rounded end.
    QPainterPath head;
    head.moveTo(42, 6);
    head.lineTo(30, 10);
    head.lineTo(38, 18);
    head.closeSubpath();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(245, 121, 0));
    Painter.drawPath(head);
}

QPixmap Render(int Width, int Height) {
    QPixmap pixmap(Width, Height);
    // The transparent fill lets everything outside the drawn shapes show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Scales by the shorter side and centres along the longer one. For 42 x 49, side is 42, the
    // offset is (0, 3.5) and the scale is 0.875.
    const qreal side = qMin(Width, Height);
    painter.translate((Width - side) / 2, (Height - side) / 2);
    painter.scale(side / 48.0, side / 48.0);
    DrawDesign(painter);
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(Render(size, size));
    return icon;
}

QPixmap AppIconPixmap(int Size) {
    return Render(Size, Size);
}

QPixmap AboutPicture() {
    return Render(42, 49);
}
