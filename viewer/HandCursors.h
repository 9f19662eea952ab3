#pragma once

#include <QCursor>

// The viewer's own cursors and the screen cursor.
//
// The open and closed hands are drawn here (our own artwork, 32 x 32 with the hot
// spot in the palm) and registered as screen cursors 100 and 101. The screen cursor
// overrides every window's cursor while it is not crDefault, as an application-wide
// override does. User-interface thread only.
constexpr int crDefault = 0;
constexpr int crHandOpened = 100;
constexpr int crHandClosed = 101;

QCursor HandOpenedCursor();
QCursor HandClosedCursor();
// The cursor registered under Id: the two hands, or the arrow for anything else.
QCursor ScreenCursorShape(int Id);

// The current screen cursor, and setting it (crDefault removes the override).
int ScreenCursor();
void SetScreenCursor(int Id);
