/*
 * Connects the annotation editor to the scroll box. The constructor wires a popup menu, the mark
 * click and double-click callbacks and a Delete shortcut to the handler's single selected mark,
 * then brings the editor in step with the current graphic. The selection is held through a
 * QPointer, so a mark destroyed elsewhere reads as none. Redraws and loads resynchronise bounds,
 * zoom and visibility, new marks are placed relative to the view's top-left, and BurnIn draws the
 * marks into the graphic. Errors from loading or from the property dialog go through the
 * replaceable ErrorReporter.
 */
#include "viewer/annotations/AnnotationMouseHandler.h"

#include "imaging/Exceptions.h"
#include "viewer/DisplayImage.h"
#include "viewer/annotations/AnnotationsModule.h"
#include "viewer/annotations/AnnotationsPropertyDialog.h"
#include "viewer/annotations/GenericMark.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

// The message is captured by value because the zero-delay timer shows the box only after the
// current call, including any load in progress, has returned to the event loop.
std::function<void(const std::string&)> TAnnotationMouseHandler::ErrorReporter =
    [](const std::string& Message) {
        QTimer::singleShot(0, [Message] {
            QMessageBox::critical(nullptr, "Error", QString::fromStdString(Message));
        });
    };

std::function<int(TAnnotationsPropertyDialog&)> TAnnotationMouseHandler::ExecPropertyDialog =
    [](TAnnotationsPropertyDialog& Dialog) { return Dialog.exec(); };

TAnnotationMouseHandler::TAnnotationMouseHandler(TImageScrollBox& ScrollBox)
    : TAnnotationHandlerBase(ScrollBox), m_PopupMenu(std::make_unique<QMenu>()) {
    ScrollBox.DisplayImage().setCursor(Qt::ArrowCursor);
    m_Editor.SetDisplaySurface(&ScrollBox.DisplayImage());
    QObject::connect(m_PopupMenu->addAction("Properties..."), &QAction::triggered,
                     [this] { PropertiesClick(); });
    QObject::connect(m_PopupMenu->addAction("Delete"), &QAction::triggered,
                     [this] { DeleteClick(); });
    m_Editor.SetPopupMenu(m_PopupMenu.get());
    m_Editor.OnMarkClick = [this](TGenericMark* Sender) { MarkClick(Sender); };
    m_Editor.OnMarkDblClick = [this](TGenericMark* Sender) {
        MarkClick(Sender);
        PropertiesClick();
    };
    // The shortcut is parented to the scroll box and fires while focus is anywhere inside it, not
    // only on the scroll box itself.
    m_DeleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), &ScrollBox);
    m_DeleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(m_DeleteKey.data(), &QShortcut::activated, [this] { DeleteClick(); });
    // This runs last, after the menu and callbacks are attached, so the editor starts empty and
    // sized to the current graphic.
    NewGraphicStep();
}

TAnnotationMouseHandler::~TAnnotationMouseHandler() {
    // The scroll box owns the shortcut and can outlive this handler, so it is deleted here to stop
    // Delete from calling into a destroyed handler; the QPointer gives null if it is already gone.
    delete m_DeleteKey.data();
    m_Editor.Clear();
}

void TAnnotationMouseHandler::Report(const std::string& Message) {
    if (ErrorReporter)
        ErrorReporter(Message);
}

void TAnnotationMouseHandler::NewGraphicStep() {
    TImageScrollBox& box = ScrollBox();
    m_Editor.Clear();
    m_Selected = nullptr;
    m_Editor.SetDisplayRect({0, 0, box.Graphic().Width(), box.Graphic().Height()});
    m_Editor.SetDisplayResolution(ScreenPixelsPerInch());
    m_Editor.SetVisible(true);
    m_Editor.SetZoom(box.ZoomPercent());
}

void TAnnotationMouseHandler::AfterRedraw() {
    TImageScrollBox& box = ScrollBox();
    // The image may have been changed in place (rotated, cropped, resized): new marks
    // and moved marks are kept inside its present bounds.
    m_Editor.SetDisplayRect({0, 0, box.Graphic().Width(), box.Graphic().Height()});
    m_Editor.SetVisible(!box.Centered());
    m_Editor.SetZoom(box.ZoomPercent());
}

void TAnnotationMouseHandler::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (ScrollBox().Centered())
        return;
    TAnnotationHandlerBase::MouseDown(Button, Shift, X, Y);
    m_Editor.SetEditMode(false);
    m_Selected = nullptr;
}

void TAnnotationMouseHandler::MarkClick(TGenericMark* Sender) {
    m_Editor.SetEditMode(false);
    m_Selected = Sender;
    if (Sender) {
        Sender->SetEditMode(true);
        Sender->setFocus(Qt::MouseFocusReason);
    }
}

void TAnnotationMouseHandler::PropertiesClick() {
    if (!m_Selected)
        return;
    // exec runs a nested event loop in which the mark can be deleted; the QPointer then reads null
    // and the result is not saved.
    QPointer<TGenericMark> mark = m_Selected;
    TAnnotationsPropertyDialog dialog(ScrollBox().window());
    dialog.LoadFromMark(*mark);
    // When no ExecPropertyDialog is set, the dialog counts as rejected and nothing is saved.
    const int result = ExecPropertyDialog ? ExecPropertyDialog(dialog) : QDialog::Rejected;
    if (result != QDialog::Accepted || !mark)
        return;
    try {
        dialog.SaveToMark(*mark);
    } catch (const std::exception& e) {
        Report(e.what());
    }
}

void TAnnotationMouseHandler::DeleteClick() {
    const int i = m_Editor.IndexOf(m_Selected);
    if (i >= 0)
        m_Editor.Delete(i);
    m_Selected = nullptr;
}

void TAnnotationMouseHandler::LoadAnnotations(const std::string& Annotations) {
    NewGraphicStep();
    try {
        m_Editor.LoadFromString(Annotations);
    } catch (const std::exception& e) {
        Report(e.what());
    }
}

TPoint TAnnotationMouseHandler::ViewOrigin() const {
    // The scroll positions count display pixels; marks are placed in image pixels, so
    // that a new mark appears at the top-left of the view at every zoom.
    const double zoom = ScrollBox().ZoomPercent() > 0 ? ScrollBox().ZoomPercent() : 100;
    // Example: a scroll position of 300 at 200 percent is image pixel 150; a zoom of zero or less
    // is treated as 100 to avoid dividing by zero.
    return {TGenericMark::RoundEven(ScrollBox().HorzScrollPosition() * 100 / zoom),
            TGenericMark::RoundEven(ScrollBox().VertScrollPosition() * 100 / zoom)};
}

template <typename T>
void TAnnotationMouseHandler::Place(T* Mark, int Left, int Top, int Right, int Bottom) {
    const TPoint o = ViewOrigin();
    Mark->SetMarkRect({o.X + Left, o.Y + Top, o.X + Right, o.Y + Bottom});
}

void TAnnotationMouseHandler::AddNote() {
    Place(m_Editor.AddStickNote(), 5, 5, 200, 200);
}

void TAnnotationMouseHandler::AddRectangle() {
    Place(m_Editor.AddRectangle(), 5, 5, 200, 200);
}

void TAnnotationMouseHandler::AddText() {
    TTextMark* mark = m_Editor.AddText();
    TFont font = mark->Font();
    font.Color = 0xFF0000; // red
    mark->SetFont(font);
    Place(mark, 5, 5, 400, 100);
}

void TAnnotationMouseHandler::AddLine() {
    Place(m_Editor.AddLine(), 10, 10, 200, 200);
}

void TAnnotationMouseHandler::AddImage() {
    Place(m_Editor.AddImage(), 10, 10, 200, 200);
}

void TAnnotationMouseHandler::BurnIn() {
    // The marks are drawn before Clear removes them, and the redraw then shows the changed graphic
    // without the overlays.
    m_Editor.DrawInto(ScrollBox().Graphic());
    m_Editor.Clear();
    m_Selected = nullptr;
    ScrollBox().Redraw(true);
}
