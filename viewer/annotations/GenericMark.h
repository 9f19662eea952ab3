#pragma once

#include "imaging/Canvas.h"
#include "imaging/Types.h"
#include "viewer/ControlResizer.h"
#include "viewer/annotations/MarkBitmap.h"

#include <QMenu>

#include <QPointer>
#include <QWidget>

class TAnnotationReader;
class TAnnotationWriter;
class TAnnotationsEditor;

// Kind numbers of the annotation string.
enum TMarkKind { mkStickNote = 1, mkRectangle = 2, mkLine = 3, mkText = 4, mkImage = 5 };

// Base of the annotation marks: a child control laid over the image that renders
// itself at source-image resolution (CreateBitmap) and stretches that rendering to the
// viewer's zoom (DrawTo), so that the screen and burning into the image share one
// rendering.
//
// MarkRect is in source-image pixels; the control's bounds are MarkRect scaled by
// Zoom / 100 (nearest, halves to even) and moved by the editor's scroll positions.
// The mark keeps its own bounds and visibility (Bounds, MarkVisible) and gives them to
// the widget only while it has a parent, so a mark without a display surface never
// becomes a window of its own.
//
// Created only by a TAnnotationsEditor, which owns it. User-interface thread only.
class TGenericMark : public QWidget {
public:
    // Raises Exception "Invalid Parent for Mark" unless Owner is a TAnnotationsEditor.
    explicit TGenericMark(TObject* Owner);
    ~TGenericMark() override;

    virtual TMarkKind Kind() const = 0;

    // Places the mark (source-image pixels): an inverted rectangle is put the right way
    // round, then each side is clamped into DisplayRect unless that is empty.
    virtual void SetMarkRect(const TRect& R);
    const TRect& MarkRect() const { return m_MarkRect; }
    // A new bitmap of (Right - Left + 1) x (Bottom - Top + 1) pixels (the image mark:
    // its picture's size). Raises ELumivorError for a mark too large to render.
    virtual TMarkBitmap CreateBitmap() const;
    // Draws the rendering stretched to the mark's current size with its top-left corner
    // at (X, Y), setting Canvas.CopyMode to the mark's copy mode first.
    virtual void DrawTo(TCanvas& Canvas, int X, int Y);
    // How the rendering combines with what lies under it.
    virtual TCopyMode CopyMode() const { return cmSrcCopy; }

    // The part of the annotation string after the kind number.
    virtual void WriteMark(TAnnotationWriter& Writer) const;
    virtual void ReadMark(TAnnotationReader& Reader);

    TAnnotationsEditor& Editor() const { return *m_Editor; }

    const TRect& DisplayRect() const { return m_DisplayRect; }
    void SetDisplayRect(const TRect& R) { m_DisplayRect = R; }
    int DisplayResolution() const { return m_DisplayResolution; }
    void SetDisplayResolution(int Value);
    double Zoom() const { return m_Zoom; }
    void SetZoom(double Value);
    bool EditMode() const { return m_EditMode; }
    void SetEditMode(bool Value);
    TControlResizer* Resizer() const { return m_Resizer; }
    TColor MarkColor() const { return m_MarkColor; }
    void SetMarkColor(TColor Value);
    bool MarkVisible() const { return m_Visible; }
    void SetMarkVisible(bool Value);
    QMenu* PopupMenu() const { return m_PopupMenu; }
    void SetPopupMenu(QMenu* Menu);

    // The control's bounds (Left, Top, Right, Bottom) in its parent's client pixels.
    const TRect& Bounds() const { return m_Bounds; }
    // Reparents the mark (and its resizer) onto Surface, keeping bounds and visibility.
    void SetDisplaySurface(QWidget* Surface);

    // Rounds to the nearest integer, halves to the even neighbour, inside the int range.
    static int RoundEven(double Value);
    static TRect ScaleRect(const TRect& R, double Zoom);

protected:
    // Repaints when shown.
    void Changed();
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    TColor m_MarkColor = 0;

private:
    void ApplyBounds();
    void FollowResizer(const TRect& NewBounds);
    void ShowPopup(const QPoint& GlobalPos);

    TAnnotationsEditor* m_Editor;
    TRect m_MarkRect;
    TRect m_DisplayRect;
    TRect m_Bounds;
    int m_DisplayResolution = 96;
    double m_Zoom = 100;
    bool m_EditMode = false;
    bool m_Visible = true;
    bool m_Pressed = false;
    QPointer<TControlResizer> m_Resizer;
    // Compared only, never used: events can arrive while the resizer is being destroyed.
    const QObject* m_ResizerObject = nullptr;
    QPointer<QMenu> m_PopupMenu;
};

// A bitmap of the mark's own size filled with Color (0x00RRGGBB); ELumivorError
// "Mark too large to draw" when it could not be held.
QImage NewMarkImage(int64_t Width, int64_t Height, TColor Color, int DotsPerInch);

// The key colour of most kinds: white, or black when Color is white.
TColor CommonKeyColor(TColor Color);
