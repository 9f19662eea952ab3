/*
 * Finds the window under a screen point over a fresh X connection and reports its outer rectangle
 * in root coordinates. WindowRectAt walks down from the root to build the chain of windows under
 * the point, uses HasWmState to find the top-level window, tries SubtreeHasWmState when the point
 * lies on frame decorations, and ends with OuterRect. TDisplayCloser closes the connection on
 * every return path.
 */
#include "platform/WindowAtPoint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

struct TDisplayCloser {
    void operator()(Display* D) const { XCloseDisplay(D); }
};

// Asks for zero bytes of WM_STATE just to learn whether the property exists; a missing property
// reports type None.
bool HasWmState(Display* D, Window W, Atom WmState) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(D, W, WmState, 0, 0, False, AnyPropertyType, &type, &format,
                                    &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

// With Depth 3 it checks W and three levels below it; it stops at the first hit, and a failing
// XQueryTree counts as not found.
bool SubtreeHasWmState(Display* D, Window W, Atom WmState, int Depth) {
    if (HasWmState(D, W, WmState))
        return true;
    if (Depth == 0)
        return false;
    Window rootReturn = None, parentReturn = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D, W, &rootReturn, &parentReturn, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = SubtreeHasWmState(D, children[i], WmState, Depth - 1);
    if (children)
        XFree(children);
    return found;
}

bool OuterRect(Display* D, Window W, Window Root, TScreenRect& Rect) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(D, W, &attributes))
        return false;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(D, W, Root, 0, 0, &x, &y, &child))
        return false;
    // (x, y) is the inside corner; the border lies around it.
    const int border = attributes.border_width;
    // E.g. a 100 x 50 window with inside corner (10, 20) and border 2 gives Left 8, Top 18, Right
    // 112, Bottom 72.
    Rect.Left = x - border;
    Rect.Top = y - border;
    Rect.Right = x + attributes.width + border;
    Rect.Bottom = y + attributes.height + border;
    return true;
}

} // namespace

bool WindowRectAt(int X, int Y, TScreenRect& Rect) {
    std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display* d = display.get();
    const Window root = DefaultRootWindow(d);
    if (X < 0 || Y < 0 || X >= DisplayWidth(d, DefaultScreen(d)) ||
        Y >= DisplayHeight(d, DefaultScreen(d)))
        return false;
    const Atom wmState = XInternAtom(d, "WM_STATE", False);

    // The chain of mapped windows under the point, from the root's child down.
    std::vector<Window> chain;
    Window parent = root;
    int px = X, py = Y;
    for (;;) {
        Window child = None;
        // Each step maps the original point into the current window; child is None once the
        // deepest window under it is reached.
        if (!XTranslateCoordinates(d, root, parent, X, Y, &px, &py, &child) || child == None)
            break;
        chain.push_back(child);
        parent = child;
    }
    if (chain.empty())
        return false;

    size_t topLevel = chain.size();
    for (size_t i = 0; i < chain.size(); ++i)
        if (HasWmState(d, chain[i], wmState)) {
            topLevel = i;
            break;
        }
    if (topLevel == chain.size()) {
        // The point is on a frame's decoration when the client the frame holds is
        // elsewhere below it; then the frame is what was picked.
        if (SubtreeHasWmState(d, chain.front(), wmState, 3))
            return OuterRect(d, chain.front(), root, Rect);
        topLevel = 0;
    }

    // A chain reaching below the top-level window gives its deepest window: [frame, client,
    // button] with WM_STATE on client picks button, while [frame, client] picks frame.
    const Window pick = chain.size() - 1 > topLevel ? chain.back() : chain.front();
    return OuterRect(d, pick, root, Rect);
}

} // namespace platform
