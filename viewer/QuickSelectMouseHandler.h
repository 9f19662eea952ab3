#pragma once

#include "viewer/MouseHandler.h"

// Sketches a rectangle with an inverting dotted outline and hands the part of the
// display graphic under it to the scroll box's OnQuickSelect.
class TQuickSelectMouseHandler : public TMouseHandler {
public:
    explicit TQuickSelectMouseHandler(TImageScrollBox& ScrollBox);
    std::string ClassName() const override { return "TQuickSelectMouseHandler"; }

    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void PaintOverlay(QPainter& Painter) override;

    bool OutlineShown() const { return m_OutlineShown; }
    // Start and end point of the outline in client pixels.
    TPoint StartPoint() const { return m_Start; }
    TPoint EndPoint() const { return m_End; }

private:
    void ToggleOutline();
    void InvalidateOutline();

    TPoint m_Start, m_End;
    bool m_OutlineShown = false;
};
