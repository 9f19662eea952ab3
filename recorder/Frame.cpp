/*
 * Allocates packed 24-bit DIB frames and fills them from the screen. Allocate makes one zeroed
 * block holding the header followed by rows padded to 4 bytes. GrabFrame reuses a same-sized frame
 * when given one, asks the grabber for the pixels and, when asked, blends the cursor in at the
 * pointer less its hot spot.
 */
#include "recorder/Frame.h"

#include "platform/ScreenGrabber.h"

#include <cstdint>

namespace recorder {

TFrame TFrame::Allocate(int Width, int Height) {
    TFrame frame;
    if (Width <= 0 || Height <= 0)
        return frame;
    // Width 5 needs 15 bytes, rounded up to 16; the sums run in 64 bits so they cannot overflow
    // before the check below.
    const uint64_t stride = (uint64_t(Width) * 3 + 3) & ~uint64_t(3);
    const uint64_t imageSize = stride * uint64_t(Height);
    // biSizeImage is 32 bits and the header must fit too, so 40000 x 40000 (120000-byte rows,
    // 4.8e9 bytes) yields an empty frame.
    if (imageSize > UINT32_MAX - sizeof(TBitmapInfoHeader))
        return frame;
    auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(TBitmapInfoHeader) + imageSize));
    if (block == nullptr)
        return frame;
    frame.m_Block.reset(block);
    TBitmapInfoHeader header;
    header.biWidth = Width;
    header.biHeight = Height;
    header.biSizeImage = uint32_t(imageSize);
    *reinterpret_cast<TBitmapInfoHeader*>(block) = header;
    return frame;
}

TFrame GrabFrame(platform::TScreenGrabber& Grabber, int X, int Y, int Width, int Height,
                 bool CaptureCursor, TFrame Reuse) {
    // The grab writes every byte of the rows, padding included, so a reused frame needs
    // no clearing.
    const bool reusable =
        !Reuse.IsEmpty() && Reuse.Header().biWidth == Width && Reuse.Header().biHeight == Height;
    TFrame frame = reusable ? std::move(Reuse) : TFrame::Allocate(Width, Height);
    if (frame.IsEmpty())
        return frame;
    if (!Grabber.Grab(X, Y, Width, Height, frame.Rows(), frame.Stride()))
        return TFrame();
    if (!CaptureCursor)
        return frame;
    int cursorX = 0, cursorY = 0;
    if (!Grabber.PointerPosition(cursorX, cursorY))
        return frame;
    // Compared in 64 bits so X + Width cannot overflow; a pointer at X + Width, one past the last
    // column, still counts as inside.
    const bool inside = X <= cursorX && cursorX <= int64_t(X) + Width && Y <= cursorY &&
                        cursorY <= int64_t(Y) + Height;
    if (!inside)
        return frame;
    platform::TCursorImage cursor;
    if (Grabber.CurrentCursor(cursor))
        platform::DrawCursorIntoDib(cursor, cursorX - X - cursor.HotX, cursorY - Y - cursor.HotY,
                                    frame.Rows(), Width, Height, frame.Stride());
    return frame;
}

} // namespace recorder
