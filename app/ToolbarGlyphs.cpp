/*
 * Paints each toolbar glyph into a transparent 16 x 16 pixmap and wraps it in a QIcon. The shapes
 * are plain rectangles, polygons, lines and points with a one-pixel black outline. Each case draws
 * back to front, so a later shape covers an earlier one. The copy and paste glyphs share the Page
 * helper for a ruled white sheet.
 */
#include "app/ToolbarGlyphs.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Draws a white sheet with grey rules every two pixels, from 3 below the top to just above the
// bottom. For QRectF(1, 1, 8, 10) the bottom is 11, so rules fall at y = 4, 6 and 8. It resets the
// pen to black so later outlines match, but leaves the brush white.
void Page(QPainter& P, QRectF R) {
    P.setBrush(Qt::white);
    P.drawRect(R);
    P.setPen(QPen(QColor(120, 120, 120), 1));
    for (qreal y = R.top() + 3; y < R.bottom() - 1; y += 2)
        P.drawLine(QPointF(R.left() + 2, y), QPointF(R.right() - 2, y));
    P.setPen(QPen(Qt::black, 1));
}

} // namespace

QIcon ToolbarGlyph(TToolbarGlyph Glyph) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Without antialiasing the integer coordinates land on whole pixels, so edges stay sharp at
    // this size.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    switch (Glyph) {
    case tgOpen: // a folder, its lid opening
        p.setBrush(QColor(230, 190, 60));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 5, 2);
        p.setBrush(QColor(250, 220, 110));
        p.drawPolygon(QPolygonF({{3, 7}, {15, 7}, {13, 14}, {1, 14}}));
        break;
    case tgSave: // a diskette
        p.setBrush(QColor(40, 70, 150));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(4, 9, 7, 5);
        break;
    case tgPrint: // a printer with a sheet coming out
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 5);
        // Only the pen changes here, so drawPoint sets a single coloured pixel beside the sheet.
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(12, 8);
        break;
    case tgScan: // a flatbed with its lid raised and a light bar
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(1, 9, 13, 5);
        p.setBrush(QColor(150, 150, 150));
        p.drawPolygon(QPolygonF({{1, 8}, {14, 8}, {11, 2}, {4, 2}}));
        p.setPen(QColor(0, 170, 220));
        p.drawLine(3, 11, 12, 11);
        break;
    case tgCopy: // two sheets
        Page(p, QRectF(1, 1, 8, 10));
        // The second sheet is drawn after the first and overlaps it, so it shows in front.
        Page(p, QRectF(6, 5, 8, 10));
        break;
    case tgPaste: // a clipboard with a sheet on it
        p.setBrush(QColor(160, 110, 50));
        p.drawRect(1, 2, 11, 13);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 1, 5, 2);
        // The sheet is drawn last so it lies over the board and the clip.
        Page(p, QRectF(6, 6, 8, 9));
        break;
    }
    return QIcon(pixmap);
}
