/*
 * Adapts TScreenGrabber to IScreen. A grab goes through the grabber into a 4-byte-aligned
 * bottom-up buffer, which is then flipped into the caller's top-down rows. Pointer and
 * window-rectangle queries are passed straight on.
 */
#include "platform/Screen.h"

#include "platform/ScreenGrabber.h"

#include <cstring>
#include <vector>

namespace platform {
namespace {

class TX11Screen : public IScreen {
public:
    bool Grab(int X, int Y, int Width, int Height, uint8_t* Dest, size_t Stride) override {
        // An empty request succeeds without touching Dest.
        if (Width <= 0 || Height <= 0)
            return true;
        if (!m_Grabber.IsOpen())
            return false;
        // The grabber writes bottom-up rows; turn them round into Dest.
        const size_t rowBytes = size_t(Width) * 3;
        // Rows are rounded up to a multiple of 4 bytes: Width 5 needs 15 bytes and gets a stride
        // of 16.
        const size_t dibStride = (rowBytes + 3) & ~size_t(3);
        std::vector<uint8_t> dib(dibStride * size_t(Height));
        if (!m_Grabber.Grab(X, Y, Width, Height, dib.data(), dibStride))
            return false;
        // Dest row 0 comes from the last buffer row, because the buffer is bottom-up.
        for (int row = 0; row < Height; ++row)
            std::memcpy(Dest + size_t(row) * Stride,
                        dib.data() + size_t(Height - 1 - row) * dibStride, rowBytes);
        return true;
    }

    bool PointerPosition(int& X, int& Y) override { return m_Grabber.PointerPosition(X, Y); }

    bool WindowRectAt(int X, int Y, TScreenRect& Rect) override {
        return platform::WindowRectAt(X, Y, Rect);
    }

private:
    TScreenGrabber m_Grabber;
};

} // namespace

std::unique_ptr<IScreen> CreateX11Screen() {
    return std::make_unique<TX11Screen>();
}

} // namespace platform
