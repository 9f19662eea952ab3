#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Grabbing rectangles of the X11 screen for the screen recorder. Qt-free.
namespace platform {

// Size and depth of the default screen of DISPLAY; all zero without a server.
struct TScreenInfo {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0; // of the screen's pixmap format for its default depth
};
TScreenInfo QueryScreenInfo();

// The current cursor as premultiplied ARGB pixels, top-down rows, with its hot spot.
struct TCursorImage {
    int Width = 0;
    int Height = 0;
    int HotX = 0;
    int HotY = 0;
    std::vector<uint32_t> Pixels; // Width * Height values 0xAARRGGBB, premultiplied
};

// One connection to the X server that copies screen rectangles into 24-bit
// bottom-up DIB rows. Grabs use MIT-SHM when the server offers it and fall back to
// plain XGetImage otherwise. Parts of the rectangle outside the screen read as black.
// Not thread-safe: create one per thread that grabs.
class TScreenGrabber {
public:
    TScreenGrabber();
    ~TScreenGrabber();
    TScreenGrabber(const TScreenGrabber&) = delete;
    TScreenGrabber& operator=(const TScreenGrabber&) = delete;

    bool IsOpen() const;
    TScreenInfo Screen() const;
    bool UsesSharedMemory() const;

    // Copies Width x Height pixels whose top-left is screen pixel (X, Y) into Dest:
    // rows bottom-up (the first row in Dest is the lowest screen row), each row Stride
    // bytes apart, 3 bytes per pixel in the order blue, green, red. Padding bytes and
    // pixels outside the screen are set to 0. False when the server refuses the grab.
    bool Grab(int X, int Y, int Width, int Height, uint8_t* Dest, size_t Stride);

    // Pointer position in screen coordinates; false without a server.
    bool PointerPosition(int& X, int& Y);

    // The cursor currently shown (XFixes); false when the extension is missing.
    bool CurrentCursor(TCursorImage& Cursor);

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_Impl;
};

// Draws Cursor with its top-left at (X, Y) into a bottom-up 24-bit DIB of Width x
// Height pixels with rows Stride bytes apart, blending by the cursor's alpha. Only the
// top-left 32 x 32 pixels of the cursor are drawn; what falls outside the DIB is cut.
void DrawCursorIntoDib(const TCursorImage& Cursor, int X, int Y, uint8_t* Dib, int Width,
                       int Height, size_t Stride);

} // namespace platform
