// The X11 services against a private Xvfb (see CMakeLists.txt): hot keys reached by
// keys that xdotool sends, the window under a point in a stack of windows laid out
// the way a reparenting window manager does it, and screen grabs.
#include "platform/HotKeys.h"
#include "platform/Screen.h"
#include "platform/ScreenGrabber.h"
#include "platform/XErrorTrap.h"

// Before Xlib, whose macros (None, Bool, ...) clash with GoogleTest's names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

// Ids of the hot keys the service reported within Milliseconds.
std::vector<int> PressesWithin(platform::IHotKeys& HotKeys, int Milliseconds) {
    std::vector<int> fired;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd fd{HotKeys.EventSource(), POLLIN, 0};
        poll(&fd, 1, 50);
        HotKeys.DispatchEvents([&](int Id) { fired.push_back(Id); });
    }
    return fired;
}

void Press(const char* Keys) {
    ASSERT_EQ(std::system((std::string("xdotool key ") + Keys).c_str()), 0);
}

struct TDisplay {
    Display* D = XOpenDisplay(nullptr);
    ~TDisplay() {
        if (D)
            XCloseDisplay(D);
    }
};

TEST(X11HotKeys, PressesReachTheRegisteredId) {
    auto hotKeys = platform::CreateX11HotKeys();
    ASSERT_TRUE(hotKeys);
    ASSERT_TRUE(hotKeys->Register(1, 'S', platform::hmControl | platform::hmAlt));
    ASSERT_TRUE(hotKeys->Register(2, 120, 0)); // F9
    Press("ctrl+alt+s");
    Press("F9");
    Press("ctrl+s"); // not registered
    EXPECT_EQ(PressesWithin(*hotKeys, 500), (std::vector<int>{1, 2}));

    // With NumLock and CapsLock on the same keys still count.
    Press("Num_Lock Caps_Lock");
    Press("ctrl+alt+s");
    EXPECT_EQ(PressesWithin(*hotKeys, 500), std::vector<int>{1});
    Press("Num_Lock Caps_Lock");

    // A new key for the id gives the old one up.
    ASSERT_TRUE(hotKeys->Register(1, 'Q', platform::hmShift | platform::hmControl));
    Press("ctrl+alt+s ctrl+shift+q");
    EXPECT_EQ(PressesWithin(*hotKeys, 500), std::vector<int>{1});

    hotKeys->Unregister(2);
    Press("F9");
    EXPECT_TRUE(PressesWithin(*hotKeys, 300).empty());
}

TEST(X11HotKeys, CombinationHeldElsewhereIsRefused) {
    TDisplay other;
    ASSERT_TRUE(other.D);
    KeyCode p = XKeysymToKeycode(other.D, XK_p);
    XGrabKey(other.D, p, ControlMask | Mod1Mask, DefaultRootWindow(other.D), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other.D, False);

    auto hotKeys = platform::CreateX11HotKeys();
    ASSERT_TRUE(hotKeys);
    EXPECT_FALSE(hotKeys->Register(1, 'P', platform::hmControl | platform::hmAlt));
    Press("ctrl+alt+p");
    EXPECT_TRUE(PressesWithin(*hotKeys, 300).empty());
    // The same combination twice in one program is refused too, and a code that
    // names no key.
    ASSERT_TRUE(hotKeys->Register(2, 'S', platform::hmControl));
    EXPECT_FALSE(hotKeys->Register(3, 'S', platform::hmControl));
    EXPECT_FALSE(hotKeys->Register(4, 0xFF, 0));

    // Once the other program lets go, the key can be had.
    XUngrabKey(other.D, p, ControlMask | Mod1Mask, DefaultRootWindow(other.D));
    XSync(other.D, False);
    EXPECT_TRUE(hotKeys->Register(1, 'P', platform::hmControl | platform::hmAlt));
}

// A recording grabs frames on its own thread, over its own connection, while the
// user-interface thread registers hot keys: a combination another client holds is
// refused every time, a free one is had every time, and the errors the recording
// thread provokes on its connection reach only its own traps.
TEST(X11HotKeys, HeldCombinationIsRefusedWhileFramesAreGrabbed) {
    TDisplay other;
    ASSERT_TRUE(other.D);
    const KeyCode p = XKeysymToKeycode(other.D, XK_p);
    XGrabKey(other.D, p, ControlMask | Mod1Mask, DefaultRootWindow(other.D), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other.D, False);
    auto hotKeys = platform::CreateX11HotKeys();
    ASSERT_TRUE(hotKeys);

    std::atomic<bool> stop{false};
    std::atomic<int> grabs{0}, ownErrors{0}, wrongErrors{0};
    std::thread recording([&] {
        platform::TScreenGrabber grabber;
        TDisplay errors;
        if (!grabber.IsOpen() || !errors.D)
            return;
        // A window that is gone: every request on it fails with BadWindow.
        const Window gone =
            XCreateSimpleWindow(errors.D, DefaultRootWindow(errors.D), 0, 0, 8, 8, 0, 0, 0);
        XDestroyWindow(errors.D, gone);
        XSync(errors.D, False);
        std::vector<uint8_t> frame(size_t(64) * 64 * 3);
        while (!stop.load()) {
            if (grabber.Grab(0, 0, 64, 64, frame.data(), 64 * 3))
                ++grabs;
            platform::TXErrorTrap trap(errors.D);
            XMapWindow(errors.D, gone);
            (trap.Finish() == BadWindow ? ownErrors : wrongErrors)++;
        }
    });

    int refused = 0, had = 0;
    constexpr int kRounds = 150;
    for (int i = 0; i < kRounds; ++i) {
        refused += !hotKeys->Register(1, 'P', platform::hmControl | platform::hmAlt);
        had += hotKeys->Register(2, 'S', platform::hmControl | platform::hmShift);
        hotKeys->Unregister(2);
    }
    stop = true;
    recording.join();
    EXPECT_EQ(refused, kRounds);
    EXPECT_EQ(had, kRounds);
    EXPECT_GT(grabs.load(), 0);
    EXPECT_GT(ownErrors.load(), 0);
    EXPECT_EQ(wrongErrors.load(), 0);
    XUngrabKey(other.D, p, ControlMask | Mod1Mask, DefaultRootWindow(other.D));
    XSync(other.D, False);
}

// Traps on one connection: a request outside a trap's range is not its error, and
// nested traps each keep their own.
TEST(X11Errors, TrapsClaimOnlyTheirOwnRequests) {
    TDisplay x;
    ASSERT_TRUE(x.D);
    const Window gone = XCreateSimpleWindow(x.D, DefaultRootWindow(x.D), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(x.D, gone);
    XSync(x.D, False);

    platform::TXErrorTrap outer(x.D);
    XMapWindow(x.D, gone);
    {
        platform::TXErrorTrap clean(x.D);
        XMapWindow(x.D, DefaultRootWindow(x.D));
        EXPECT_EQ(clean.Finish(), 0);
    }
    {
        platform::TXErrorTrap inner(x.D);
        XGrabKey(x.D, 0, 0, gone, False, GrabModeAsync, GrabModeAsync);
        EXPECT_NE(inner.Finish(), 0);
    }
    EXPECT_EQ(outer.Finish(), BadWindow);
    // Closed: a later error is not claimed by a finished trap, so one opened now sees it.
    platform::TXErrorTrap later(x.D);
    XUnmapWindow(x.D, gone);
    EXPECT_EQ(later.Finish(), BadWindow);
    EXPECT_EQ(outer.ErrorCode(), BadWindow);
}

// Windows made by this test, kept until the end of the test.
class Windows : public ::testing::Test {
protected:
    TDisplay X;
    Window Make(Window Parent, int Left, int Top, int Width, int Height, unsigned long Colour,
                int Border = 0) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = Colour;
        attributes.override_redirect = True;
        Window w = XCreateWindow(X.D, Parent, Left, Top, unsigned(Width), unsigned(Height),
                                 unsigned(Border), CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWOverrideRedirect, &attributes);
        XMapWindow(X.D, w);
        return w;
    }
    void MarkTopLevel(Window W) {
        Atom wmState = XInternAtom(X.D, "WM_STATE", False);
        long state[2] = {1, 0}; // NormalState
        XChangeProperty(X.D, W, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
    }
    void Settle() {
        XSync(X.D, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
};

TEST_F(Windows, WindowAtPointFindsControlsAndFrames) {
    ASSERT_TRUE(X.D);
    const Window root = DefaultRootWindow(X.D);
    // A frame at (100, 50), 400 x 300, with a title bar and the client inside it; a
    // button in the client.
    Window frame = Make(root, 100, 50, 400, 300, 0x808080);
    Make(frame, 0, 0, 400, 24, 0x000080);
    Window client = Make(frame, 4, 24, 392, 272, 0xC0C0C0);
    MarkTopLevel(client);
    Make(client, 10, 10, 80, 30, 0xFF0000);
    // A window with a 2-pixel border and a native child, with no window manager.
    Window plain = Make(root, 600, 100, 200, 100, 0x00FF00, 2);
    Make(plain, 20, 20, 50, 50, 0x0000FF);
    Settle();

    struct {
        int X, Y;
        bool Found;
        platform::TScreenRect Rect;
    } cases[] = {
        {120, 90, true, {114, 84, 194, 114}},   // the button
        {300, 200, true, {100, 50, 500, 350}},  // the client: its frame
        {300, 60, true, {100, 50, 500, 350}},   // the title bar: the frame
        {625, 125, true, {622, 122, 672, 172}}, // the native child
        {780, 190, true, {600, 100, 804, 204}}, // the plain window, border included
        {1000, 900, false, {}},                 // the bare root
        {-5, 10, false, {}},                    // off the screen
    };
    for (const auto& c : cases) {
        platform::TScreenRect rect;
        EXPECT_EQ(platform::WindowRectAt(c.X, c.Y, rect), c.Found) << c.X << "," << c.Y;
        if (c.Found) {
            EXPECT_EQ(rect, c.Rect) << c.X << "," << c.Y << " gave " << rect.Left << "," << rect.Top
                                    << "," << rect.Right << "," << rect.Bottom;
        }
    }
}

TEST_F(Windows, GrabGivesTopDownRowsWithoutThePointer) {
    ASSERT_TRUE(X.D);
    const Window root = DefaultRootWindow(X.D);
    Make(root, 10, 10, 40, 20, 0xFF0000); // red above
    Make(root, 10, 30, 40, 20, 0x00FF00); // green below
    Settle();
    XWarpPointer(X.D, None, root, 0, 0, 0, 0, 30, 30);
    Settle();

    auto screen = platform::CreateX11Screen();
    const int width = 40, height = 40;
    const size_t stride = 124; // wider than a row
    std::vector<uint8_t> pixels(stride * height, 0xAA);
    ASSERT_TRUE(screen->Grab(10, 10, width, height, pixels.data(), stride));
    auto at = [&](int x, int y) {
        const uint8_t* p = pixels.data() + size_t(y) * stride + size_t(x) * 3;
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(at(x, y), y < 20 ? 0xFF0000u : 0x00FF00u) << x << "," << y;

    int px = 0, py = 0;
    ASSERT_TRUE(screen->PointerPosition(px, py));
    EXPECT_EQ(px, 30);
    EXPECT_EQ(py, 30);
}

} // namespace
