/*
 * Reads screen pixels, the pointer position and the cursor image over an X connection opened when
 * a TScreenGrabber is made. It also blends a cursor image into a bottom-up buffer of 3-byte
 * pixels. Grab clips the request to the screen and blacks out the rest. It then tries a MIT-SHM
 * image kept in TImpl between calls and falls back to XGetImage. Either way CopyImageRows converts
 * the X pixel layout to blue-green-red rows written bottom-up. QueryScreenInfo answers what Screen
 * answers, but over a short-lived connection of its own.
 */
#include "platform/ScreenGrabber.h"

#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {
namespace {

struct TDisplayCloser {
    void operator()(Display* D) const {
        if (D != nullptr)
            XCloseDisplay(D);
    }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

// The bits per pixel the server stores for Depth, e.g. 32 for depth 24 when its pixmap formats say
// so; Depth itself when no format matches or the list is empty.
int BitsPerPixelForDepth(Display* D, int Depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(D, &count);
    int bpp = Depth;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == Depth)
            bpp = formats[i].bits_per_pixel;
    if (formats != nullptr)
        XFree(formats);
    return bpp;
}

} // namespace

TScreenInfo QueryScreenInfo() {
    TDisplayPtr display(XOpenDisplay(nullptr));
    TScreenInfo info;
    if (!display)
        return info;
    int screen = DefaultScreen(display.get());
    info.Width = DisplayWidth(display.get(), screen);
    info.Height = DisplayHeight(display.get(), screen);
    info.BitsPerPixel = BitsPerPixelForDepth(display.get(), DefaultDepth(display.get(), screen));
    return info;
}

// The connection, which extensions it offers, and the single shared-memory image with its segment;
// ShmImage is null whenever no segment is attached.
struct TScreenGrabber::TImpl {
    TDisplayPtr Display;
    Window Root = 0;
    bool ShmAvailable = false;
    bool FixesAvailable = false;
    // Shared-memory image of the last grabbed (clipped) size, kept between grabs.
    XImage* ShmImage = nullptr;
    XShmSegmentInfo ShmInfo{};

    ~TImpl() { DropShmImage(); }

    void DropShmImage() {
        if (ShmImage == nullptr)
            return;
        // Detached and synced before shmdt, so the server has stopped using the segment before
        // this process releases it.
        XShmDetach(Display.get(), &ShmInfo);
        XSync(Display.get(), False);
        XDestroyImage(ShmImage);
        shmdt(ShmInfo.shmaddr);
        ShmImage = nullptr;
    }

    XImage* ShmImageOfSize(int Width, int Height) {
        // Reused only for exactly the same clipped size; any other size drops it and builds a new
        // one.
        if (ShmImage != nullptr && ShmImage->width == Width && ShmImage->height == Height)
            return ShmImage;
        DropShmImage();
        int screen = DefaultScreen(Display.get());
        XImage* image = XShmCreateImage(Display.get(), DefaultVisual(Display.get(), screen),
                                        DefaultDepth(Display.get(), screen), ZPixmap, nullptr,
                                        &ShmInfo, Width, Height);
        if (image == nullptr)
            return nullptr;
        // Sized from the image's row length, which may include padding beyond the pixels.
        ShmInfo.shmid =
            shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        if (ShmInfo.shmid < 0) {
            XDestroyImage(image);
            return nullptr;
        }
        ShmInfo.shmaddr = image->data = static_cast<char*>(shmat(ShmInfo.shmid, nullptr, 0));
        // Marked for removal now: the segment goes away with the last detach, even on a crash.
        shmctl(ShmInfo.shmid, IPC_RMID, nullptr);
        if (ShmInfo.shmaddr == reinterpret_cast<char*>(-1)) {
            image->data = nullptr;
            XDestroyImage(image);
            return nullptr;
        }
        ShmInfo.readOnly = False;
        // A server on another machine refuses the segment: that must not end the process
        // (Xlib's default handler exits), it only turns shared memory off.
        TXErrorTrap trap(Display.get());
        const Bool attached = XShmAttach(Display.get(), &ShmInfo);
        if (trap.Finish() != 0 || !attached) {
            shmdt(ShmInfo.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            // Shared memory stays off for the rest of this grabber's life, so later grabs go
            // straight to XGetImage.
            ShmAvailable = false;
            return nullptr;
        }
        ShmImage = image;
        return ShmImage;
    }
};

// A failed connection leaves Display null; IsOpen then answers false and every other method
// returns early on that.
TScreenGrabber::TScreenGrabber() : m_Impl(std::make_unique<TImpl>()) {
    m_Impl->Display.reset(XOpenDisplay(nullptr));
    if (!m_Impl->Display)
        return;
    Display* d = m_Impl->Display.get();
    m_Impl->Root = DefaultRootWindow(d);
    m_Impl->ShmAvailable = XShmQueryExtension(d) == True;
    int eventBase = 0, errorBase = 0;
    m_Impl->FixesAvailable = XFixesQueryExtension(d, &eventBase, &errorBase) == True;
}

TScreenGrabber::~TScreenGrabber() = default;

bool TScreenGrabber::IsOpen() const {
    return m_Impl->Display != nullptr;
}

bool TScreenGrabber::UsesSharedMemory() const {
    return IsOpen() && m_Impl->ShmAvailable;
}

TScreenInfo TScreenGrabber::Screen() const {
    TScreenInfo info;
    if (!IsOpen())
        return info;
    Display* d = m_Impl->Display.get();
    int screen = DefaultScreen(d);
    info.Width = DisplayWidth(d, screen);
    info.Height = DisplayHeight(d, screen);
    info.BitsPerPixel = BitsPerPixelForDepth(d, DefaultDepth(d, screen));
    return info;
}

namespace {

// Copies one XImage into the bottom-up destination at column DestX, top-down row DestY.
void CopyImageRows(XImage* Image, uint8_t* Dest, size_t Stride, int DestHeight, int DestX,
                   int DestY) {
    // The fast path covers 32-bit little-endian pixels laid out as blue, green, red and an unused
    // byte, whose first three bytes are already the wanted output.
    const bool fast = Image->bits_per_pixel == 32 && Image->red_mask == 0xff0000 &&
                      Image->green_mask == 0xff00 && Image->blue_mask == 0xff &&
                      Image->byte_order == LSBFirst;
    for (int y = 0; y < Image->height; ++y) {
        // Rows are written bottom-up: with DestHeight 100 and DestY 0, image row 0 lands in buffer
        // row 99.
        uint8_t* out = Dest + size_t(DestHeight - 1 - (DestY + y)) * Stride + size_t(DestX) * 3;
        if (fast) {
            const uint8_t* in =
                reinterpret_cast<const uint8_t*>(Image->data) + size_t(y) * Image->bytes_per_line;
            int x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Four BGRX pixels into three words of BGR bytes.
                for (; x + 4 <= Image->width; x += 4, in += 16, out += 12) {
                    uint32_t p[4], o[3];
                    std::memcpy(p, in, 16);
                    // In little-endian words, o[0] holds B0 G0 R0 B1, o[1] holds G1 R1 B2 G2 and
                    // o[2] holds R2 B3 G3 R3, so four pixels become 12 bytes.
                    o[0] = (p[0] & 0xffffff) | (p[1] << 24);
                    o[1] = ((p[1] >> 8) & 0xffff) | (p[2] << 16);
                    o[2] = ((p[2] >> 16) & 0xff) | (p[3] << 8);
                    std::memcpy(out, o, 12);
                }
            }
            for (; x < Image->width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            continue;
        }
        // A mask's shift is the position of its lowest set bit, e.g. 11 for a red mask of 0xf800.
        auto shiftOf = [](unsigned long Mask) {
            int s = 0;
            while (Mask != 0 && (Mask & 1) == 0) {
                Mask >>= 1;
                ++s;
            }
            return s;
        };
        auto scale = [](unsigned long Value, unsigned long Mask, int Shift) -> uint8_t {
            unsigned long max = Mask >> Shift;
            // Stretches the channel to 0..255: with mask 0xf800 and shift 11, max is 31 and a full
            // 31 becomes 255.
            return max == 0 ? 0 : uint8_t(((Value & Mask) >> Shift) * 255 / max);
        };
        int rs = shiftOf(Image->red_mask), gs = shiftOf(Image->green_mask),
            bs = shiftOf(Image->blue_mask);
        for (int x = 0; x < Image->width; ++x, out += 3) {
            unsigned long p = XGetPixel(Image, x, y);
            out[0] = scale(p, Image->blue_mask, bs);
            out[1] = scale(p, Image->green_mask, gs);
            out[2] = scale(p, Image->red_mask, rs);
        }
    }
}

} // namespace

bool TScreenGrabber::Grab(int X, int Y, int Width, int Height, uint8_t* Dest, size_t Stride) {
    if (!IsOpen() || Width <= 0 || Height <= 0)
        return false;
    TScreenInfo screen = Screen();
    // Only the part that lies on the screen can be read; the rest stays black.
    int left = std::max(X, 0), top = std::max(Y, 0);
    // Summed in long long so that X + Width cannot overflow int. Example: X = -10 and Width = 100
    // on a 1920-wide screen give left 0 and right 90, and the pixels then go to column left - X =
    // 10.
    int right = std::min<long long>((long long)X + Width, screen.Width);
    int bottom = std::min<long long>((long long)Y + Height, screen.Height);
    // When the rectangle lies wholly on screen, only the padding after each row's pixels is
    // cleared; otherwise the whole buffer is cleared so the off-screen parts read black.
    const bool whole = left == X && top == Y && right - left == Width && bottom - top == Height;
    if (!whole)
        std::memset(Dest, 0, Stride * size_t(Height));
    else
        for (int y = 0; y < Height; ++y) // row padding
            std::memset(Dest + size_t(y) * Stride + size_t(Width) * 3, 0,
                        Stride - size_t(Width) * 3);
    // Entirely off screen: the all-black result still counts as success.
    if (right <= left || bottom <= top)
        return true;
    Display* d = m_Impl->Display.get();
    const int w = right - left, h = bottom - top;
    if (m_Impl->ShmAvailable) {
        // A null image, or a shared-memory read that fails or raises an error, falls through to
        // XGetImage below.
        if (XImage* image = m_Impl->ShmImageOfSize(w, h)) {
            TXErrorTrap trap(d);
            const Bool ok = XShmGetImage(d, m_Impl->Root, image, left, top, AllPlanes);
            if (ok && trap.ErrorCode() == 0) {
                CopyImageRows(image, Dest, Stride, Height, left - X, top - Y);
                return true;
            }
        }
    }
    // The trap keeps a failing XGetImage away from Xlib's default error handler; the null image
    // that results is reported as false.
    TXErrorTrap trap(d);
    XImage* image =
        XGetImage(d, m_Impl->Root, left, top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    CopyImageRows(image, Dest, Stride, Height, left - X, top - Y);
    XDestroyImage(image);
    return true;
}

bool TScreenGrabber::PointerPosition(int& X, int& Y) {
    if (!IsOpen())
        return false;
    Window root = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned mask = 0;
    // X and Y come back relative to the root window, which gives screen pixels; winX and winY are
    // discarded.
    return XQueryPointer(m_Impl->Display.get(), m_Impl->Root, &root, &child, &X, &Y, &winX, &winY,
                         &mask) == True;
}

bool TScreenGrabber::CurrentCursor(TCursorImage& Cursor) {
    // The cursor image needs the XFixes extension checked for in the constructor.
    if (!IsOpen() || !m_Impl->FixesAvailable)
        return false;
    XFixesCursorImage* image = XFixesGetCursorImage(m_Impl->Display.get());
    if (image == nullptr)
        return false;
    Cursor.Width = image->width;
    Cursor.Height = image->height;
    Cursor.HotX = image->xhot;
    Cursor.HotY = image->yhot;
    Cursor.Pixels.resize(size_t(image->width) * image->height);
    // Xlib hands the pixels over as unsigned long, one 32-bit ARGB value in each.
    for (size_t i = 0; i < Cursor.Pixels.size(); ++i)
        Cursor.Pixels[i] = uint32_t(image->pixels[i]);
    XFree(image);
    return true;
}

void DrawCursorIntoDib(const TCursorImage& Cursor, int X, int Y, uint8_t* Dib, int Width,
                       int Height, size_t Stride) {
    // At most the top-left 32 by 32 cursor pixels are drawn; rows and columns that fall outside
    // the buffer are skipped one by one.
    const int w = std::min(Cursor.Width, 32), h = std::min(Cursor.Height, 32);
    for (int cy = 0; cy < h; ++cy) {
        const int y = Y + cy;
        if (y < 0 || y >= Height)
            continue;
        // The buffer is bottom-up, as in CopyImageRows.
        uint8_t* row = Dib + size_t(Height - 1 - y) * Stride;
        for (int cx = 0; cx < w; ++cx) {
            const int x = X + cx;
            if (x < 0 || x >= Width)
                continue;
            // Indexed with the full Cursor.Width, so limiting w to 32 does not shift the rows.
            const uint32_t p = Cursor.Pixels[size_t(cy) * Cursor.Width + cx];
            const unsigned a = p >> 24;
            if (a == 0)
                continue;
            uint8_t* out = row + size_t(x) * 3;
            const unsigned keep = 255 - a;
            // The colour is added unscaled to the background weighted by 255 - alpha, which treats
            // cursor pixels as premultiplied. For example, alpha 128 and blue 128 over a
            // background of 200 give 128 + (200 * 127 + 127) / 255 = 128 + 100 = 228; min keeps
            // the sum at 255 at most.
            out[0] = uint8_t(std::min(255u, (p & 0xff) + (out[0] * keep + 127) / 255));
            out[1] = uint8_t(std::min(255u, ((p >> 8) & 0xff) + (out[1] * keep + 127) / 255));
            out[2] = uint8_t(std::min(255u, ((p >> 16) & 0xff) + (out[2] * keep + 127) / 255));
        }
    }
}

} // namespace platform
