#pragma once

#include "imaging/Exceptions.h"
#include "viewer/MouseHandler.h"

#include <QTimer>

LUMIVOR_EXCEPTION_CLASS(ERubberbandError);

// The BandMovement of a GrabHandle: 0 free, 1 vertical only, 2 horizontal only,
// 3 the whole band. Values above 8 raise (an internal consistency check).
int GrabHandleToBandMovement(int GrabHandle);
// The cursor shown over a GrabHandle.
QCursor GrabHandleToCursor(int GrabHandle);

// Selects a region with a band that can then be moved and resized by its corners,
// edges and inside. The band is kept in display pixels (P1, P2) and follows zoom
// changes; the selection geometry maps it to source pixels for copy, crop and
// paste-into.
//
// GrabHandle: 0 top-left (P1), 1 top edge, 2 top-right, 3 right edge, 4 bottom-right
// (P2; also while a new band is drawn), 5 bottom edge, 6 bottom-left, 7 left edge,
// 8 inside.
class TRubberbandMouseHandler : public TMouseHandler {
public:
    explicit TRubberbandMouseHandler(TImageScrollBox& ScrollBox);
    ~TRubberbandMouseHandler() override;
    std::string ClassName() const override { return "TRubberbandMouseHandler"; }

    void BeforeRedraw() override;
    void AfterRedraw() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void PaintOverlay(QPainter& Painter) override;

    bool Marching() const { return m_MarchTimer.isActive(); }
    void SetMarching(bool Value);
    bool HasSelection() const { return m_BandShown; }
    void ClearSelection();
    // The band in display pixels, normalised.
    TRect BandRect() const;
    // The band in source pixels: each side scaled and taken to the nearest integer,
    // halves to even.
    TRect SelectionRect() const;
    void CopyToClipboard();
    void Crop();
    void GetSelection(TDibGraphic* Graphic);

    // The band's corners in display pixels (P2 is the corner that follows the pointer).
    TPoint P1() const { return m_P1; }
    TPoint P2() const { return m_P2; }
    int GrabHandle() const { return m_GrabHandle; }
    int BandMovement() const { return m_BandMovement; }
    TColor LineColor() const { return m_LineColor; }
    TColor GapColor() const { return m_GapColor; }
    // The GrabHandle under client pixel (X, Y), or -1.
    int HitTest(int X, int Y) const;

private:
    void DrawBand();
    void EraseBand();
    void InvalidateBandEdges();
    void FireChange(const TRect& Rect);
    void March();
    TRect Normalised() const;

    TPoint m_P1, m_P2;
    bool m_BandShown = false;
    bool m_RestoreAfterRedraw = false;
    int m_GrabHandle = 4;
    int m_BandMovement = 0;
    int m_SavedWidth = 0, m_SavedHeight = 0;
    TPoint m_LastMouse;
    TColor m_LineColor = 0xFFFFFF;
    TColor m_GapColor = 0x000080;
    QTimer m_MarchTimer;
};
