#pragma once

#include "viewer/ViewerTypes.h"

#include <QCursor>

class QPainter;
class QRect;
class TImageScrollBox;

// Base of the viewer's mouse handlers: one object receives all mouse input on the
// image and takes part in every redraw, so that whatever it has painted over the
// image is taken off before the display graphic is rebuilt and put back afterwards.
//
// Coordinates given to the mouse operations are display pixels (of the display
// graphic, origin at its top-left corner) when the event came from the image, and
// client pixels when it came from the scroll box around it.
//
// Handlers paint nothing outside the display image's paint: what they show over the
// image (a band, an outline) is state that PaintOverlay draws after the image's
// pixels, and taking it off means repainting only the pixels it covered from the
// display graphic. User-interface thread only.
class TMouseHandler : public TObject {
public:
    explicit TMouseHandler(TImageScrollBox& ScrollBox);
    ~TMouseHandler() override;
    std::string ClassName() const override { return "TMouseHandler"; }

    virtual void BeforeRedraw() {}
    virtual void AfterRedraw() {}
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void DblClick() {}
    virtual void Click() {}

    // Draws what the handler shows over the image; Painter works in display pixels.
    virtual void PaintOverlay(QPainter& Painter);

    TImageScrollBox& ScrollBox() const { return m_ScrollBox; }
    bool MouseIsDown() const { return m_MouseIsDown; }

protected:
    bool m_MouseIsDown = false;

private:
    TImageScrollBox& m_ScrollBox;
};

// Pans the image: the grabbed display pixel stays under the pointer.
class TDragMouseHandler : public TMouseHandler {
public:
    explicit TDragMouseHandler(TImageScrollBox& ScrollBox);
    ~TDragMouseHandler() override;
    std::string ClassName() const override { return "TDragMouseHandler"; }

    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    TPoint m_Start;
    int m_SavedCursor = 0;
};
