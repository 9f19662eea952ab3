#pragma once

#include "viewer/ImageScrollBox.h"
#include "viewer/annotations/AnnotationsEditor.h"

#include <QMenu>
#include <QPointer>
#include <QShortcut>

#include <functional>
#include <memory>
#include <string>

class TAnnotationsPropertyDialog;

// The scroll box's handler in annotate mode. It owns an editor whose marks lie on the
// display image (so they scroll and centre with it and their bounds are display
// pixels), lets the user select one mark at a time (the selected mark alone shows its
// resizer and can be dragged and resized), offers "Properties..." and "Delete" in a
// popup menu over the marks (both act on the selected mark), opens the properties on a
// double click, deletes the selected mark with the Delete key, places new marks at the
// top-left of the view, hands the annotation string to and from the scroll box, and
// burns the marks into the image.
//
// User-interface thread only.
class TAnnotationMouseHandler : public TAnnotationHandlerBase {
public:
    explicit TAnnotationMouseHandler(TImageScrollBox& ScrollBox);
    ~TAnnotationMouseHandler() override;
    std::string ClassName() const override { return "TAnnotationMouseHandler"; }

    void AfterRedraw() override;
    // A press on the image (not on a mark) deselects, unless the view is centred.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

    // Act on the selected mark; nothing without one.
    virtual void PropertiesClick();
    virtual void DeleteClick();
    // Selects Sender: only it shows its resizer.
    virtual void MarkClick(TGenericMark* Sender);

    std::string AnnotationString() override { return m_Editor.SaveToString(); }
    // Replaces the marks; a string that cannot be read keeps the marks read before the
    // error, and the error goes to ErrorReporter (the scroll box's load goes on).
    void LoadAnnotations(const std::string& Annotations) override;
    void AddNote() override;
    void AddText() override;
    void AddRectangle() override;
    void AddLine() override;
    void AddImage() override;
    // Draws every shown mark into the (true-colour) source graphic at 100 percent,
    // removes all marks and redraws.
    void BurnIn() override;

    TAnnotationsEditor& Editor() { return m_Editor; }
    QMenu& PopupMenu() { return *m_PopupMenu; }
    TGenericMark* SelectedMark() const { return m_Selected; }

    // How errors reach the user: a reading error of the annotation string, or a field of
    // the property dialog. The default shows a message box once control returns to the
    // event loop (so that a load in progress finishes first).
    static std::function<void(const std::string& Message)> ErrorReporter;
    // Runs the property dialog modally and returns its result; tests answer it.
    static std::function<int(TAnnotationsPropertyDialog& Dialog)> ExecPropertyDialog;

private:
    // Brings the editor in step with the source graphic: no marks, its bounds, the
    // screen's resolution, all shown, the current zoom.
    void NewGraphicStep();
    // The scroll position (display pixels) as image pixels.
    TPoint ViewOrigin() const;
    template <typename T> void Place(T* Mark, int Left, int Top, int Right, int Bottom);
    static void Report(const std::string& Message);

    TAnnotationsEditor m_Editor;
    std::unique_ptr<QMenu> m_PopupMenu;
    QPointer<QShortcut> m_DeleteKey;
    QPointer<TGenericMark> m_Selected;
};
