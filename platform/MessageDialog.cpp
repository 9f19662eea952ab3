/*
 * Shows a message box built from one plain Xlib window on a private connection. It measures the
 * text with the "fixed" font, or with assumed metrics without it, centres the buttons under the
 * text and centres the window on the screen, pinning its size through size hints. An event loop
 * redraws on exposure. It ends on a button click, Return, Escape, a window-manager close request
 * or the window's destruction, and returns the chosen answer or the close default.
 */
#include "platform/MessageDialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Hit box in window pixels; the layout fills in X and Y, while W and H stay 70 by 24.
struct TButton {
    const char* Label;
    TDialogAnswer Answer;
    int X, Y, W, H;
    bool Inside(int Px, int Py) const { return Px >= X && Px < X + W && Py >= Y && Py < Y + H; }
};

// Starts with one empty line, so empty text still gives one line and "a\n" gives "a" plus an empty
// line; '\r' stays part of the text.
std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines(1);
    for (char c : Text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

} // namespace

TDialogAnswer ShowMessageDialog(const std::string& Text, const std::string& Caption,
                                TDialogButtons Buttons) {
    const TDialogAnswer closeAnswer = Buttons == dbYesNo ? daNo : daOk;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
        return closeAnswer;
    }
    // Closes the connection on every return below, after the GC and font have been freed.
    std::unique_ptr<Display, int (*)(Display*)> guard(d, XCloseDisplay);
    const int screen = DefaultScreen(d);
    XFontStruct* font = XLoadQueryFont(d, "fixed");
    // Without the font, an ascent of 11, a line height of 15 and 6 pixels per character are
    // assumed.
    const int ascent = font ? font->ascent : 11,
              lineHeight = font ? font->ascent + font->descent + 2 : 15;
    auto textWidth = [&](const std::string& S) {
        return font ? XTextWidth(font, S.c_str(), int(S.size())) : int(S.size()) * 6;
    };

    const auto lines = SplitLines(Text);
    int textW = 0;
    for (const auto& l : lines)
        textW = std::max(textW, textWidth(l));
    std::vector<TButton> buttons;
    if (Buttons == dbYesNo)
        buttons = {{"Yes", daYes, 0, 0, 70, 24}, {"No", daNo, 0, 0, 70, 24}};
    else
        buttons = {{"OK", daOk, 0, 0, 70, 24}};
    const int margin = 16, gap = 10;
    // For Yes/No, buttonsW is 2*70 + 10 = 150; with 100-pixel-wide text the window is 150 + 32 =
    // 182 wide and the buttons start at x = (182 - 150) / 2 = 16 and 96.
    const int buttonsW = int(buttons.size()) * 70 + (int(buttons.size()) - 1) * gap;
    const int width = std::max(textW, buttonsW) + 2 * margin;
    const int textH = int(lines.size()) * lineHeight;
    // Top margin, text, margin, one 24-pixel button row, bottom margin.
    const int height = margin + textH + margin + 24 + margin;
    int bx = (width - buttonsW) / 2;
    for (auto& b : buttons) {
        b.X = bx;
        b.Y = margin + textH + margin;
        bx += 70 + gap;
    }

    const int x = (DisplayWidth(d, screen) - width) / 2,
              y = (DisplayHeight(d, screen) - height) / 2;
    Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), 1,
                            BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, Caption.c_str());
    XSelectInput(d, w, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSizeHints hints{};
    // Equal minimum and maximum sizes ask the window manager to keep the dialog at its laid-out
    // size.
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(d, w, &hints);
    GC gc = XCreateGC(d, w, 0, nullptr);
    if (font)
        XSetFont(d, gc, font->fid);
    XMapRaised(d, w);

    TDialogAnswer answer = closeAnswer;
    bool destroyed = false;
    for (bool done = false; !done;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case Expose:
            // Only the last event of an exposure series repaints, so the whole window is drawn
            // once per series.
            if (e.xexpose.count != 0)
                break;
            XSetForeground(d, gc, BlackPixel(d, screen));
            for (size_t i = 0; i < lines.size(); ++i)
                XDrawString(d, w, gc, margin, margin + ascent + int(i) * lineHeight,
                            lines[i].c_str(), int(lines[i].size()));
            for (const auto& b : buttons) {
                XDrawRectangle(d, w, gc, b.X, b.Y, unsigned(b.W), unsigned(b.H));
                const std::string label = b.Label;
                // 16 is the label's baseline inside the 24-pixel-high button.
                XDrawString(d, w, gc, b.X + (b.W - textWidth(label)) / 2, b.Y + 16, label.c_str(),
                            int(label.size()));
            }
            break;
        case ButtonPress:
            for (const auto& b : buttons)
                if (b.Inside(e.xbutton.x, e.xbutton.y)) {
                    answer = b.Answer;
                    done = true;
                }
            break;
        case KeyPress: {
            // Index 0 gives the unshifted keysym, so Return and Escape are recognised whatever
            // modifiers are held.
            KeySym sym = XLookupKeysym(&e.xkey, 0);
            if (sym == XK_Return || sym == XK_KP_Enter) {
                // Return picks the first button: Yes or OK.
                answer = buttons.front().Answer;
                done = true;
            } else if (sym == XK_Escape) {
                // Escape leaves answer at the close default.
                done = true;
            }
            break;
        }
        case ClientMessage:
            if (Atom(e.xclient.data.l[0]) == deleteWindow)
                done = true;
            break;
        case DestroyNotify: // destroyed by someone else: taken as closed
            // The window is already gone, so the XDestroyWindow below is skipped.
            destroyed = done = true;
            break;
        default:
            break;
        }
    }
    XFreeGC(d, gc);
    if (font)
        XFreeFont(d, font);
    if (!destroyed)
        XDestroyWindow(d, w);
    return answer;
}

} // namespace platform
