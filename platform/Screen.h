#pragma once

#include "platform/WindowAtPoint.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The screen as the capture code sees it. Qt-free.
namespace platform {

class IScreen {
public:
    virtual ~IScreen() = default;

    // Copies Width x Height pixels whose top-left is screen pixel (X, Y) into Dest as
    // top-down rows Stride bytes apart, 3 bytes per pixel blue, green, red. Pixels
    // outside the screen read as black; the pointer is never drawn. False when the
    // screen cannot be read.
    virtual bool Grab(int X, int Y, int Width, int Height, uint8_t* Dest, size_t Stride) = 0;
    // Pointer position in screen pixels; false when it cannot be read.
    virtual bool PointerPosition(int& X, int& Y) = 0;
    // As platform::WindowRectAt.
    virtual bool WindowRectAt(int X, int Y, TScreenRect& Rect) = 0;
};

// The X11 screen of DISPLAY (MIT-SHM grabs where offered). Not thread-safe: use it on
// the thread that made it. Without a server every call answers false.
std::unique_ptr<IScreen> CreateX11Screen();

} // namespace platform
