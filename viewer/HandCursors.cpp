/*
 * Draws the open and closed hand cursors at run time and keeps a single application-wide override
 * cursor chosen by id. SetScreenCursor pairs each setOverrideCursor with one
 * restoreOverrideCursor, and g_ScreenCursor records whether an override from this code is on Qt's
 * stack.
 */
#include "viewer/HandCursors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// crDefault means no override from here is pushed; SetScreenCursor relies on this to know whether
// a restore is owed.
int g_ScreenCursor = crDefault;

// A hand seen from its back: four fingers over a palm and a thumb to the left.
// Open, the fingers stand up straight; closed, they are folded down to the knuckles.
QPixmap DrawHand(bool Closed) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    // Closed fingers start 7 pixels lower and are 7 shorter, so the tips move while the bases end
    // at 20 either way (4 + 16 and 11 + 9).
    const int fingerTop = Closed ? 11 : 4;
    const int fingerLength = Closed ? 9 : 16;
    QPainterPath hand;
    for (int i = 0; i < 4; ++i) {
        const qreal x = 9 + i * 4.2;
        // The outer two fingers start 2 pixels lower than the middle two.
        hand.addRoundedRect(QRectF(x, fingerTop + (i == 0 || i == 3 ? 2 : 0), 4.2, fingerLength),
                            2.1, 2.1);
    }
    hand.addRoundedRect(QRectF(8, 15, 17.5, 12), 4, 4);
    if (!Closed) {
        QPainterPath thumb;
        thumb.moveTo(9, 21);
        thumb.lineTo(4, 14);
        thumb.arcTo(QRectF(2, 11, 5, 5), 135, 180);
        thumb.lineTo(10, 18);
        hand.addPath(thumb);
    } else {
        hand.addRoundedRect(QRectF(5, 16, 6, 5), 2.5, 2.5);
    }
    // simplified() merges the overlapping fingers, palm and thumb into one outline, so the pen
    // draws no lines inside the hand.
    p.drawPath(hand.simplified());
    return pixmap;
}

} // namespace

QCursor HandOpenedCursor() {
    // The hot spot (16, 18) lies inside the palm rectangle, which spans 8 to 25.5 across and 15 to
    // 27 down.
    return QCursor(DrawHand(false), 16, 18);
}

QCursor HandClosedCursor() {
    return QCursor(DrawHand(true), 16, 18);
}

QCursor ScreenCursorShape(int Id) {
    switch (Id) {
    case crHandOpened:
        return HandOpenedCursor();
    case crHandClosed:
        return HandClosedCursor();
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

int ScreenCursor() {
    return g_ScreenCursor;
}

void SetScreenCursor(int Id) {
    if (Id == g_ScreenCursor)
        return;
    // Qt keeps override cursors on a stack: the previous one is popped before a new one is pushed,
    // so switching between the hands never grows it.
    if (g_ScreenCursor != crDefault)
        QGuiApplication::restoreOverrideCursor();
    g_ScreenCursor = Id;
    if (Id != crDefault)
        QGuiApplication::setOverrideCursor(ScreenCursorShape(Id));
}
