#pragma once

// Finding the window under a point of the X11 screen. Qt-free.
namespace platform {

// A rectangle in screen pixels; Right and Bottom are exclusive.
struct TScreenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TScreenRect&) const = default;
};

// The outer rectangle of the deepest mapped window that contains screen point (X, Y)
// on the default screen of DISPLAY:
// - a window inside an application's top-level window (a native child control) gives
//   its own rectangle;
// - the top-level window itself, or the decorations around it, give the rectangle of
//   the window manager's frame (the top-level's ancestor just below the root), so
//   border and title bar are included; without a window manager that is the
//   top-level window.
// Top-level windows are those carrying WM_STATE; when none on the way down does, the
// child of the root counts as the top-level window. False when the point is over the
// bare root window, outside the screen, or no X server answers.
bool WindowRectAt(int X, int Y, TScreenRect& Rect);

} // namespace platform
