#pragma once

#include "recorder/avi/AviFile.h"

#include <cstdlib>
#include <memory>

namespace platform {
class TScreenGrabber;
}

namespace recorder {

// One grabbed frame: a packed 24-bit DIB in one block, the 40-byte header followed by
// the pixel rows (bottom-up, blue-green-red, rows padded to 4 bytes), exactly header +
// image size bytes. Owns its block.
class TFrame {
public:
    TFrame() = default;
    bool IsEmpty() const { return !m_Block; }
    const TBitmapInfoHeader& Header() const {
        return *reinterpret_cast<const TBitmapInfoHeader*>(m_Block.get());
    }
    uint8_t* Rows() const { return m_Block.get() + sizeof(TBitmapInfoHeader); }
    size_t ImageSize() const { return Header().biSizeImage; }
    size_t Stride() const { return (size_t(Header().biWidth) * 3 + 3) & ~size_t(3); }

    // A zeroed frame of Width x Height with its header filled in; empty when the size is
    // not positive, does not fit a DIB header or the memory cannot be had.
    static TFrame Allocate(int Width, int Height);

private:
    struct TFree {
        void operator()(uint8_t* P) const { std::free(P); }
    };
    std::unique_ptr<uint8_t, TFree> m_Block;
};

// Copies the screen rectangle whose top-left pixel is (X, Y) into a new frame and, with
// CaptureCursor, draws the current cursor into it: in a 32 x 32 square at the pointer
// less the hot spot, when the pointer lies within the rectangle, edges included at both
// ends. Reuse, when it is a frame of the same size, is filled instead of a new one.
// Returns an empty frame when memory or the grab fails.
TFrame GrabFrame(platform::TScreenGrabber& Grabber, int X, int Y, int Width, int Height,
                 bool CaptureCursor, TFrame Reuse = TFrame());

} // namespace recorder
