/*
 * Copies a rectangle of the source into a new image of the same kind. With CropMode set, Right and
 * Bottom are coordinates; otherwise they are margins measured from the right and bottom edges.
 * Invalid or outside rectangles raise ELumivorError before anything is written. Rows are then
 * copied byte-wise or pixel by pixel, with progress reported per row.
 */
#include "imaging/transforms/CropTransform.h"

#include "imaging/Exceptions.h"
#include "imaging/transforms/TransformSupport.h"

#include <cstring>

void TCropTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    const int64_t w = Source.Width(), h = Source.Height();
    // In 64 bits: margins near the 32-bit limits must not wrap.
    const int64_t left = Left, top = Top;
    // In margin mode, a width of 100 with Right 10 gives right = 90.
    const int64_t right = CropMode ? int64_t(Right) : w - Right;
    const int64_t bottom = CropMode ? int64_t(Bottom) : h - Bottom;
    if (top >= bottom || left >= right)
        throw ELumivorError("Invalid crop parameters");
    // Pixels left of or above the image do not exist: reading them would leave the buffer.
    if (left < 0 || top < 0)
        throw ELumivorError("Crop Left and Top must not be negative");
    // The rectangle is clipped to the image: left 80 and right 120 on a width of 100 give a width
    // of 20.
    const int64_t width = std::min(right - left, w - left);
    const int64_t height = std::min(bottom - top, h - top);
    if (width < 1 || height < 1)
        throw ELumivorError("Crop rectangle lies outside the image");

    StartProgress();
    NewImageLike(Source, Dest, int(width), int(height));
    const int x0 = int(left), y0 = int(top), cw = int(width), ch = int(height);
    const int bits = Source.BitCount();
    WithPixelOps(Source.ImageFormat(), [&](auto ops) {
        using Ops = decltype(ops);
        for (int y = 0; y < ch; ++y) {
            const uint8_t* src = Source.ScanLine(y + y0);
            uint8_t* dst = Dest.ScanLine(y);
            // Formats below 8 bits are copied pixel by pixel, because x0 need not fall on a byte
            // boundary.
            if (bits >= 8)
                std::memcpy(dst, src + size_t(x0) * (bits / 8), size_t(cw) * (bits / 8));
            else
                for (int x = 0; x < cw; ++x)
                    Ops::Set(dst, x, Ops::Get(src, x + x0));
            Progress(y, 0, ch - 1);
        }
    });
    EndProgress();
}
