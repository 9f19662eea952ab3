/*
 * Keeps an ordered list of marks and makes each one through Add, so every new mark starts with the
 * editor's zoom, surface and edit mode. Each setter stores a viewer setting and passes it to every
 * mark that still exists. SaveToString writes the count, then each mark's kind and fields.
 * LoadFromString clears the list and rebuilds it in that same order; a mark whose fields fail to
 * read is removed before the error passes on.
 */
#include "viewer/annotations/AnnotationsEditor.h"

#include "imaging/DibGraphic.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QMenu>
#include <QScrollBar>

TAnnotationsEditor::TAnnotationsEditor() = default;

TAnnotationsEditor::~TAnnotationsEditor() {
    Clear();
}

TGenericMark* TAnnotationsEditor::Marks(int I) const {
    // at() throws std::out_of_range for an index outside the list. A valid index can still give
    // null if that mark was destroyed elsewhere, since the list holds QPointers.
    return m_Marks.at(static_cast<size_t>(I)).data();
}

int TAnnotationsEditor::IndexOf(const TGenericMark* Mark) const {
    for (size_t i = 0; i < m_Marks.size(); ++i)
        if (m_Marks[i].data() == Mark)
            return static_cast<int>(i);
    return -1;
}

// Each mark is created with the editor as its constructor argument. The list holds QPointers, so
// an entry whose mark was destroyed elsewhere reads as null; this is why the loops below test each
// entry before use.
template <typename T> T* TAnnotationsEditor::Add() {
    auto* mark = new T(this);
    m_Marks.emplace_back(mark);
    mark->SetZoom(m_Zoom);
    mark->SetDisplaySurface(m_Surface);
    mark->SetEditMode(m_EditMode);
    return mark;
}

TStickNoteMark* TAnnotationsEditor::AddStickNote() {
    return Add<TStickNoteMark>();
}
TRectangleMark* TAnnotationsEditor::AddRectangle() {
    return Add<TRectangleMark>();
}
TTextMark* TAnnotationsEditor::AddText() {
    return Add<TTextMark>();
}
TLineMark* TAnnotationsEditor::AddLine() {
    return Add<TLineMark>();
}
TImageMark* TAnnotationsEditor::AddImage() {
    return Add<TImageMark>();
}

void TAnnotationsEditor::Delete(int I) {
    if (I < 0 || I >= Count())
        return;
    // The mark is removed from the list before it is deleted, so the list no longer holds it while
    // it is being destroyed.
    QPointer<TGenericMark> mark = m_Marks[static_cast<size_t>(I)];
    m_Marks.erase(m_Marks.begin() + I);
    delete mark.data();
}

void TAnnotationsEditor::Clear() {
    while (!m_Marks.empty())
        Delete(Count() - 1);
}

void TAnnotationsEditor::SetDisplaySurface(QWidget* Surface) {
    if (Surface == m_Surface)
        return;
    m_Surface = Surface;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetDisplaySurface(Surface);
}

void TAnnotationsEditor::SetDisplayRect(const TRect& R) {
    m_DisplayRect = R;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetDisplayRect(R);
}

void TAnnotationsEditor::SetDisplayResolution(int Value) {
    m_DisplayResolution = Value;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetDisplayResolution(Value);
}

void TAnnotationsEditor::SetScrollBars(QScrollBar* Horz, QScrollBar* Vert) {
    m_HorzScrollBar = Horz;
    m_VertScrollBar = Vert;
}

int TAnnotationsEditor::HorzScrollPosition() const {
    return m_HorzScrollBar ? m_HorzScrollBar->value() : 0;
}

int TAnnotationsEditor::VertScrollPosition() const {
    return m_VertScrollBar ? m_VertScrollBar->value() : 0;
}

void TAnnotationsEditor::SetZoom(double Value) {
    // Equal values are skipped. m_Zoom starts at 0, so any first zoom other than 0 reaches every
    // mark.
    if (Value == m_Zoom)
        return;
    m_Zoom = Value;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetZoom(Value);
}

void TAnnotationsEditor::SetEditMode(bool Value) {
    m_EditMode = Value;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetEditMode(Value);
}

void TAnnotationsEditor::SetEnabled(bool Value) {
    for (auto& mark : m_Marks)
        if (mark)
            mark->setEnabled(Value);
}

void TAnnotationsEditor::SetVisible(bool Value) {
    m_Visible = Value;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetMarkVisible(Value);
}

void TAnnotationsEditor::SetPopupMenu(QMenu* Menu) {
    if (Menu == m_PopupMenu)
        return;
    m_PopupMenu = Menu;
    for (auto& mark : m_Marks)
        if (mark)
            mark->SetPopupMenu(Menu);
}

// Draws at Bounds, whereas DrawInto draws at MarkRect.
void TAnnotationsEditor::DrawAll(TCanvas& Canvas) {
    for (auto& mark : m_Marks)
        if (mark)
            mark->DrawTo(Canvas, mark->Bounds().Left, mark->Bounds().Top);
}

void TAnnotationsEditor::DrawInto(TDibGraphic& Graphic) {
    // The zoom changes before drawing so each mark draws at 100 percent. It is not restored
    // afterwards.
    SetZoom(100);
    TCanvas& canvas = Graphic.Canvas();
    for (auto& mark : m_Marks)
        if (mark && mark->MarkVisible())
            mark->DrawTo(canvas, mark->MarkRect().Left, mark->MarkRect().Top);
}

std::string TAnnotationsEditor::SaveToString() const {
    // With no marks the result is the empty string rather than "(0)", and LoadFromString treats an
    // empty string as no marks.
    if (m_Marks.empty())
        return {};
    TAnnotationWriter writer;
    // For example, two marks give "(2)" followed by "(kind)" and the mark's fields, once for each
    // mark, bottom mark first.
    writer.WriteInteger(Count());
    for (const auto& mark : m_Marks) {
        writer.WriteInteger(mark->Kind());
        mark->WriteMark(writer);
    }
    return writer.Text();
}

void TAnnotationsEditor::LoadFromString(const std::string& Annotations) {
    Clear();
    if (Annotations.empty())
        return;
    TAnnotationReader reader(Annotations);
    // A count of zero or less reads no marks, and the rest of the string is ignored.
    const int32_t count = reader.ReadInteger();
    for (int32_t i = 0; i < count; ++i) {
        TGenericMark* mark = nullptr;
        // For an unknown kind no mark is added and none of its fields are read; the loop goes
        // straight on to the next iteration.
        switch (reader.ReadInteger()) {
        case mkStickNote:
            mark = AddStickNote();
            break;
        case mkRectangle:
            mark = AddRectangle();
            break;
        case mkLine:
            mark = AddLine();
            break;
        case mkText:
            mark = AddText();
            break;
        case mkImage:
            mark = AddImage();
            break;
        default:
            break;
        }
        if (!mark)
            continue;
        // A mark cut off by the error would come back with invented fields: only whole
        // marks stay.
        try {
            mark->ReadMark(reader);
        } catch (...) {
            // Delete takes an index, so the mark is found by pointer. The earlier, complete marks
            // stay in the list when the error is rethrown.
            Delete(IndexOf(mark));
            throw;
        }
    }
}
