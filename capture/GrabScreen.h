#pragma once

#include "platform/WindowAtPoint.h"

#include <QImage>

namespace platform {
class IScreen;
}

// The outer rectangle of the window most recently picked (Right and Bottom
// exclusive); all zero until a pick finds a window, and kept when one finds none.
extern platform::TScreenRect PickedRect;

// The screen area Rect as a new 24-bit top-down image (QImage::Format_BGR888) of
// Rect's size, with no resolution and no pointer drawn in. A rectangle without area
// gives a null image. Raises EOutOfResources when no image of that size can be made,
// and Exception when the screen cannot be read.
QImage GrabScreenRect(platform::IScreen& Screen, const platform::TScreenRect& Rect);

// The primary screen: GrabScreenRect of (0, 0, width, height) of the monitor at
// (0, 0).
QImage GrabScreen(platform::IScreen& Screen);

// Size in pixels of the primary screen, the monitor whose area holds (0, 0).
platform::TScreenRect PrimaryScreenRect();

// Runs the window picker (a frozen full-screen snapshot with the hand cursor) until a
// mouse button is released, then stores the outer rectangle of the window under the
// pointer in PickedRect. Runs a modal loop on the user-interface thread.
void PickWindow(platform::IScreen& Screen);
