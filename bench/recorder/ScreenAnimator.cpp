// Keeps the screen busy for the recording comparison: a full-screen window with a text-like
// pattern, a block that moves and a band that scrolls, redrawn 30 times a second.
//   screen_animator SECONDS
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Without an argument the run lasts 10 seconds; std::atof gives 0 for text that is not a number,
// so the loop then ends before the first frame.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return 1;
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    XSetWindowAttributes attributes{};
    // override_redirect keeps the window manager from moving or decorating the window, so it
    // covers the whole screen from (0, 0).
    attributes.override_redirect = True;
    attributes.background_pixel = 0x3a6ea5;
    Window win =
        XCreateWindow(d, RootWindow(d, screen), 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, win);
    GC gc = XCreateGC(d, win, 0, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds)
            break;
        XSetForeground(d, gc, 0xffffff);
        XFillRectangle(d, win, gc, 100, 100, unsigned(w / 2), unsigned(h / 2));
        XSetForeground(d, gc, 0x101010);
        // Rows are 16 pixels apart and cells 9 apart, so a 1080-line screen gets 540 / 16 = 33
        // rows; a cell is skipped where (x*7 + line*13 + frame) % 5 is 0, so the gaps shift every
        // frame, and frame % 3 moves the rows down by 0 to 2 pixels.
        for (int line = 0; line < h / 2 / 16; ++line)
            for (int x = 110; x < w / 2 + 80; x += 9)
                if ((x * 7 + line * 13 + frame) % 5 != 0)
                    XFillRectangle(d, win, gc, x, 110 + line * 16 + (frame % 3), 6, 10);
        // Repainting the band in the background colour erases the block drawn in the previous
        // frame.
        XSetForeground(d, gc, 0x3a6ea5);
        XFillRectangle(d, win, gc, 0, h * 3 / 4, unsigned(w), 120);
        XSetForeground(d, gc, 0xe08020);
        // The block moves 16 pixels a frame and wraps at the screen width: on 1920 pixels it
        // starts over after 120 frames.
        XFillRectangle(d, win, gc, (frame * 16) % w, h * 3 / 4, 300, 120);
        XFlush(d);
        // The fixed sleep comes on top of the drawing time, so the rate stays a little under 30
        // frames a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XCloseDisplay(d);
    return 0;
}
