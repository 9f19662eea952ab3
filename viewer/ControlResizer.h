#pragma once

#include "imaging/Types.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class TControlResizer;
class TResizerHandle;
class TResizerOutline;

// OldBounds are the frame's bounds before the change; NewBounds are what the target gets
// (while dragging) or the frame's bounds after the change (once it is done). Both are
// (Left, Top, Left + Width, Top + Height) in the parent's client coordinates.
using TControlResizerEvent =
    std::function<void(TControlResizer* Sender, const TRect& OldBounds, const TRect& NewBounds)>;

// A frame laid over another control of the same parent, with eight square handles around
// its border: dragging the frame moves the target, dragging a handle resizes it. During a
// drag only an inverted outline is shown on the parent; the target changes once, at the
// release, and the owner hears of it through OnMoved or OnResized.
//
// The frame is transparent and draws nothing, so the target stays visible under it. The
// handles are children of the frame's parent (they must sit outside the frame's border),
// are created the first time the frame is shown, and are deleted with the resizer. The
// target is not owned. User-interface thread only.
class TControlResizer : public QWidget {
public:
    // Handle indices for HandleAt, clockwise from the top-left corner.
    enum THandlePosition { hpNW, hpN, hpNE, hpE, hpSE, hpS, hpSW, hpW };
    static constexpr int kHandleCount = 8;

    explicit TControlResizer(QWidget* Parent = nullptr);
    ~TControlResizer() override;

    // Attaching moves the frame onto the target's parent, around the target with a margin
    // of BoxSize on every side, in front of its siblings. nullptr detaches the frame from
    // its parent. Pending user-interface events are processed three times on the way;
    // mouse input on the resizer is ignored meanwhile.
    QWidget* TargetControl() const { return m_Target; }
    void SetTargetControl(QWidget* Value);

    bool Movable() const { return m_Movable; }
    void SetMovable(bool Value) { m_Movable = Value; }
    bool Resizable() const { return m_Resizable; }
    void SetResizable(bool Value) { m_Resizable = Value; }
    // Side of a handle in pixels, and the margin between the frame and the target.
    int BoxSize() const { return m_BoxSize; }
    void SetBoxSize(int Value);
    TColor BoxColor() const { return m_BoxColor; }
    void SetBoxColor(TColor Value);
    // Width in pixels of the outline shown during a drag.
    int LineSize() const { return m_LineSize; }
    void SetLineSize(int Value) { m_LineSize = Value; }
    // Smallest outline during a resize; the bounds applied at the release are not limited.
    int MinWidth() const { return m_MinWidth; }
    void SetMinWidth(int Value) { m_MinWidth = Value; }
    int MinHeight() const { return m_MinHeight; }
    void SetMinHeight(int Value) { m_MinHeight = Value; }

    bool Moving() const { return m_Moving; }
    bool Sizing() const { return m_Sizing; }

    // nullptr until the frame has been shown once.
    QWidget* HandleAt(int Index) const;

    // The frame's geometry; the handles are placed again afterwards.
    void SetBounds(int L, int T, int W, int H);
    // The frame's bounds as an event reports them.
    TRect BoundsRect() const;
    // Reparents the frame and its handles together. The frame stays visible unless it was
    // hidden with setVisible(false).
    void SetParentWidget(QWidget* Parent);

    void setVisible(bool Visible) override;

    // Fired for every outline drawn or removed during a move or a resize.
    TControlResizerEvent OnMoving;
    TControlResizerEvent OnResizing;
    // Fired once after a completed move or resize.
    TControlResizerEvent OnMoved;
    TControlResizerEvent OnResized;

protected:
    virtual void DoResized(const TRect& OldBounds, const TRect& NewBounds);
    virtual void DoMoved(const TRect& OldBounds, const TRect& NewBounds);

    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TResizerHandle;

    struct TBounds {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
    };

    void HandleMouseDown(TResizerHandle* Handle, QMouseEvent* Event);
    void HandleMouseMove(TResizerHandle* Handle, QMouseEvent* Event);
    void HandleMouseUp(TResizerHandle* Handle, QMouseEvent* Event);
    // The frame's bounds after moving the pressed handle's corner or edge by the pointer
    // position (clamped into the handle's range) plus the press point.
    TBounds ResizedBounds(QPoint Pointer) const;

    void CreateHandles();
    void PlaceHandles();
    void ShowHandles();
    void HideHandles();
    void FitTarget();

    void BeginOutline();
    void EndOutline();
    // Draws the outline of m_NewBounds, or removes it when it is the one shown.
    void DrawOutline();

    QPointer<QWidget> m_Target;
    bool m_Movable = true;
    bool m_Resizable = true;
    int m_BoxSize = 5;
    TColor m_BoxColor = 0x000000;
    int m_LineSize = 2;
    int m_MinWidth = 8;
    int m_MinHeight = 8;
    // The Visible property: Qt hides a widget whenever it changes parent.
    bool m_Visible = true;

    std::array<QPointer<TResizerHandle>, kHandleCount> m_Handles;
    QPointer<TResizerOutline> m_Outline;

    bool m_Moving = false;
    bool m_Sizing = false;
    bool m_Changing = false;
    int m_SizingHandle = hpNW;
    TBounds m_NewBounds;
    QPoint m_PressPoint;
    QPoint m_RangeMin;
    QPoint m_RangeMax;
};
