#include "viewer/MouseHandler.h"

#include "viewer/DisplayImage.h"
#include "viewer/HandCursors.h"
#include "viewer/ImageScrollBox.h"

TMouseHandler::TMouseHandler(TImageScrollBox& ScrollBox) : m_ScrollBox(ScrollBox) {}

TMouseHandler::~TMouseHandler() = default;

void TMouseHandler::MouseDown(TMouseButton, TShiftState, int, int) {
    m_MouseIsDown = true;
}

void TMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    m_MouseIsDown = false;
}

void TMouseHandler::MouseMove(TShiftState, int, int) {}

void TMouseHandler::PaintOverlay(QPainter&) {}

// ---- drag

TDragMouseHandler::TDragMouseHandler(TImageScrollBox& ScrollBox) : TMouseHandler(ScrollBox) {
    ScrollBox.DisplayImage().setCursor(HandOpenedCursor());
}

void TDragMouseHandler::MouseDown(TMouseButton Button, TShiftState, int X, int Y) {
    TImageScrollBox& box = ScrollBox();
    if ((!box.HorzScrollBarVisible() && !box.VertScrollBarVisible()) || Button == mbRight)
        return;
    m_MouseIsDown = true;
    m_Start = {X, Y};
    m_SavedCursor = ScreenCursor();
    SetScreenCursor(crHandClosed);
}

// The start point stays: the image moves with the scroll positions, so the display
// pixel that was grabbed stays under the pointer.
void TDragMouseHandler::MouseMove(TShiftState, int X, int Y) {
    if (!m_MouseIsDown)
        return;
    TImageScrollBox& box = ScrollBox();
    box.SetHorzScrollPosition(box.HorzScrollPosition() + m_Start.X - X);
    box.SetVertScrollPosition(box.VertScrollPosition() + m_Start.Y - Y);
}

void TDragMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    if (!m_MouseIsDown)
        return;
    if (ScreenCursor() == crHandClosed)
        SetScreenCursor(m_SavedCursor);
    m_MouseIsDown = false;
}

TDragMouseHandler::~TDragMouseHandler() {
    // A drag cut short (the mode changed while the button was down) gives the
    // screen cursor back.
    if (m_MouseIsDown && ScreenCursor() == crHandClosed)
        SetScreenCursor(m_SavedCursor);
}
