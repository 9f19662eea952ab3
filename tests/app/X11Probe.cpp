// A small X client for the tray program's end-to-end tests. Prints "ready" once its
// work is in place and then holds it until it is killed.
//   x11_probe grab KEYSYM        holds Ctrl+Alt+KEYSYM on the root window
//   x11_probe frame X Y W H      a framed top-level window laid out as a reparenting
//                                window manager does: frame, 20-pixel title bar, the
//                                client (with WM_STATE) inside a 2-pixel edge, and a
//                                button in the client
//   x11_probe close WINDOW       asks the top-level WINDOW (decimal or 0x hex id) to
//                                close, as a window manager's close button does, and
//                                ends at once
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

Window Make(Display* D, Window Parent, int X, int Y, int W, int H, unsigned long Colour) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = Colour;
    attributes.override_redirect = True;
    Window w =
        XCreateWindow(D, Parent, X, Y, unsigned(W), unsigned(H), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(D, w);
    return w;
}

} // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d || argc < 2)
        return 2;
    const Window root = DefaultRootWindow(d);
    if (std::strcmp(argv[1], "grab") == 0 && argc == 3) {
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
        for (unsigned locks :
             {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(d, code, ControlMask | Mod1Mask | locks, root, False, GrabModeAsync,
                     GrabModeAsync);
    } else if (std::strcmp(argv[1], "frame") == 0 && argc == 6) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
        const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
        Window frame = Make(d, root, x, y, w, h, 0x6080A0);
        Make(d, frame, 0, 0, w, 20, 0x203060);
        Window client = Make(d, frame, 2, 20, w - 4, h - 22, 0xE0E0E0);
        Atom wmState = XInternAtom(d, "WM_STATE", False);
        long state[2] = {1, 0};
        XChangeProperty(d, client, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
        Make(d, client, 20, 20, 100, 30, 0xC04040);
    } else if (std::strcmp(argv[1], "close") == 0 && argc == 3) {
        const Window w = Window(std::strtoul(argv[2], nullptr, 0));
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &event);
        XSync(d, False);
        XCloseDisplay(d);
        return 0;
    } else {
        return 2;
    }
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
