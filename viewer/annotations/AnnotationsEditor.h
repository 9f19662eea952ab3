#pragma once

#include "imaging/Canvas.h"
#include "imaging/Types.h"
#include "viewer/ViewerTypes.h"
#include "viewer/annotations/GenericMark.h"

#include <QMenu>
#include <QScrollBar>

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class TDibGraphic;
class TImageMark;
class TLineMark;
class TRectangleMark;
class TStickNoteMark;
class TTextMark;

using TMarkEvent = std::function<void(TGenericMark* Sender)>;
using TMarkMouseEvent =
    std::function<void(TGenericMark* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMarkMouseMoveEvent =
    std::function<void(TGenericMark* Sender, TShiftState Shift, int X, int Y)>;

// The ordered set of annotation marks of one image on one display surface. The first
// mark is at the bottom; a new mark goes on top. The editor keeps every mark in step
// with the viewer (zoom, image bounds, screen resolution, visibility, edit mode, popup
// menu), passes the marks' mouse events on with the mark as Sender, and converts the
// whole set to and from the annotation string:
//
//   empty when there are no marks, else (count) then per mark (kind) and its fields.
//
// Owns its marks. User-interface thread only.
class TAnnotationsEditor : public TObject {
public:
    TAnnotationsEditor();
    ~TAnnotationsEditor() override;
    std::string ClassName() const override { return "TAnnotationsEditor"; }

    int Count() const { return static_cast<int>(m_Marks.size()); }
    TGenericMark* Marks(int I) const;
    int IndexOf(const TGenericMark* Mark) const;

    // A new mark of the kind, on top, at the editor's zoom, on the display surface and
    // in the editor's edit mode; its rectangle is still empty.
    TStickNoteMark* AddStickNote();
    TRectangleMark* AddRectangle();
    TTextMark* AddText();
    TLineMark* AddLine();
    TImageMark* AddImage();
    void Delete(int I);
    // Frees every mark, the last first.
    void Clear();

    QWidget* DisplaySurface() const { return m_Surface; }
    void SetDisplaySurface(QWidget* Surface);
    const TRect& DisplayRect() const { return m_DisplayRect; }
    void SetDisplayRect(const TRect& R);
    int DisplayResolution() const { return m_DisplayResolution; }
    void SetDisplayResolution(int Value);
    // Marks subtract these positions from their bounds when the display surface
    // scrolls them; without scroll bars both are 0.
    void SetScrollBars(QScrollBar* Horz, QScrollBar* Vert);
    int HorzScrollPosition() const;
    int VertScrollPosition() const;
    double Zoom() const { return m_Zoom; }
    void SetZoom(double Value);
    bool EditMode() const { return m_EditMode; }
    void SetEditMode(bool Value);
    void SetEnabled(bool Value);
    bool Visible() const { return m_Visible; }
    // Overrides every mark's own visibility.
    void SetVisible(bool Value);
    QMenu* PopupMenu() const { return m_PopupMenu; }
    void SetPopupMenu(QMenu* Menu);

    // Every mark in list order draws itself onto Canvas at its own bounds.
    void DrawAll(TCanvas& Canvas);
    // Every visible mark in list order drawn into Graphic at its MarkRect origin and at
    // 100 percent, as the screen shows it at that zoom. The zoom becomes 100.
    void DrawInto(TDibGraphic& Graphic);

    std::string SaveToString() const;
    // Replaces all marks by those of Annotations. A reading error passes on; the marks
    // read before it stay.
    void LoadFromString(const std::string& Annotations);

    TMarkEvent OnMarkClick;
    TMarkEvent OnMarkDblClick;
    TMarkMouseEvent OnMarkMouseDown;
    TMarkMouseMoveEvent OnMarkMouseMove;
    TMarkMouseEvent OnMarkMouseUp;
    // A right click or the context-menu key over a mark, at a global screen position;
    // without a receiver the popup menu opens there.
    std::function<void(TGenericMark* Sender, int GlobalX, int GlobalY)> OnMarkContextMenu;

private:
    template <typename T> T* Add();

    std::vector<QPointer<TGenericMark>> m_Marks;
    QPointer<QWidget> m_Surface;
    TRect m_DisplayRect;
    int m_DisplayResolution = 96;
    QPointer<QScrollBar> m_HorzScrollBar;
    QPointer<QScrollBar> m_VertScrollBar;
    double m_Zoom = 0;
    bool m_EditMode = false;
    bool m_Visible = true;
    QPointer<QMenu> m_PopupMenu;
};
