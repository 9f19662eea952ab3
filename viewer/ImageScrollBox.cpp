/*
 * Shows a source graphic at a zoom inside a scroll area by building a scaled display graphic into
 * a TDisplayImage child that is moved around the viewport. Redraw drives the flow: ComputeZoom
 * picks the percentage from the zoom mode and client size, BuildDisplayGraphic scales the graphic,
 * sets the scroll bars and places the child, and the mouse handler is told before and after when
 * picture or scale changes. Mouse input from the child and the viewport goes to the current mouse
 * handler first, then to the public events. Loading, saving, read-ahead, frame animation and
 * annotation text kept across handler changes sit on top.
 */
#include "viewer/ImageScrollBox.h"

#include "imaging/Canvas.h"
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "imaging/transforms/ImageFormatTransform.h"
#include "viewer/DisplayImage.h"
#include "viewer/FallbackLoader.h"
#include "viewer/HandCursors.h"
#include "viewer/QuickSelectMouseHandler.h"
#include "viewer/ReadGraphicThread.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QString>

#include <cmath>
#include <limits>

// Empty unless set; without it imAnnotate creates no mouse handler.
std::function<TAnnotationHandlerBase*(TImageScrollBox&)> TImageScrollBox::AnnotationHandlerFactory;

namespace {

// Truncation toward zero of a size, kept inside the int range (NaN gives 0).
int TruncSize(long double Value) {
    // !(Value > 0) catches negatives, zero and NaN in one test; e.g. 412.9 gives 412 and 3.2e9
    // gives the int maximum.
    if (!(Value > 0))
        return 0;
    if (Value >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(Value);
}

// ClientSize / ImageSize divided in extended precision, then rounded to single.
float Ratio(int ClientSize, int ImageSize) {
    // E.g. a client 800 wide over an image 1600 wide gives 0.5.
    return static_cast<float>(static_cast<long double>(ClientSize) / ImageSize);
}

// Sets the flag for the guard's lifetime and clears it on every exit, exceptions included; Redraw
// uses it to refuse re-entry.
struct TFlagGuard {
    bool& Flag;
    explicit TFlagGuard(bool& F) : Flag(F) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
};

// Pairs BeginBusyCursor with EndBusyCursor even when a save throws.
struct TBusyCursor {
    TBusyCursor() { BeginBusyCursor(); }
    ~TBusyCursor() { EndBusyCursor(); }
};

// Compared without regard to letter case, so a read-ahead matches the file however the caller
// spells its case.
bool SameFileName(const std::string& A, const std::string& B) {
    return QString::fromStdString(A).toLower() == QString::fromStdString(B).toLower();
}

} // namespace

TImageScrollBox::TImageScrollBox(QWidget* Parent)
    : QAbstractScrollArea(Parent), m_Graphic(std::make_unique<TDibGraphic>()),
      m_ReadAhead(std::make_shared<TReadAheadSlot>()) {
    setFrameShape(QFrame::NoFrame);
    resize(100, 100);
    // Both bars start off; SetScrollBarShown switches them on only when the display graphic
    // outgrows the client area.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    // The filter lets a press and release on either bar mark the start and end of a scroll action.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);

    // The child starts hidden at the viewport origin; Redraw shows it once there is a picture.
    m_DisplayImage = new TDisplayImage(viewport());
    m_DisplayImage->hide();
    m_DisplayImage->move(0, 0);
    m_DisplayImage->Overlay = [this](QPainter& Painter) {
        if (m_MouseHandler)
            m_MouseHandler->PaintOverlay(Painter);
    };
    // Each forwarded event reaches the mouse handler first, then the public event.
    m_DisplayImage->OnMouseDown = [this](TMouseButton Button, TShiftState Shift, int X, int Y) {
        if (m_MouseHandler)
            m_MouseHandler->MouseDown(Button, Shift, X, Y);
        if (OnImageMouseDown)
            OnImageMouseDown(this, Button, Shift, X, Y);
    };
    m_DisplayImage->OnMouseUp = [this](TMouseButton Button, TShiftState Shift, int X, int Y) {
        if (m_MouseHandler)
            m_MouseHandler->MouseUp(Button, Shift, X, Y);
        if (OnImageMouseUp)
            OnImageMouseUp(this, Button, Shift, X, Y);
    };
    m_DisplayImage->OnMouseMove = [this](TShiftState Shift, int X, int Y) {
        if (m_MouseHandler)
            m_MouseHandler->MouseMove(Shift, X, Y);
        if (OnImageMouseMove)
            OnImageMouseMove(this, Shift, X, Y);
    };
    m_DisplayImage->OnClick = [this] {
        if (m_MouseHandler)
            m_MouseHandler->Click();
        if (OnImageClick)
            OnImageClick(this);
    };
    m_DisplayImage->OnDblClick = [this] {
        if (m_MouseHandler)
            m_MouseHandler->DblClick();
        if (OnImageDblClick)
            OnImageDblClick(this);
    };
    // Lets moves over the margins outside the image reach viewportEvent without a button held.
    viewport()->setMouseTracking(true);

    m_AnimationTimer.setSingleShot(false);
    QObject::connect(&m_AnimationTimer, &QTimer::timeout, this, [this] { AnimationTick(); });

    // Creates the drag handler, owned by the box.
    SetMouseMode(imDrag);
}

TImageScrollBox::~TImageScrollBox() {
    // The slot is shared with the reading thread, so it is cancelled before the box goes.
    m_ReadAhead->Cancel();
    m_AnimationTimer.stop();
    // Only an owned handler is deleted; one passed in unowned is left to its owner.
    if (MouseHandlerOwnership)
        delete m_MouseHandler;
    m_MouseHandler = nullptr;
}

TDibGraphic& TImageScrollBox::DisplayedGraphic() {
    return m_DisplayImage->Graphic();
}

// ---- scroll bars

int TImageScrollBox::ClientWidth() const {
    // Uses m_VertShown rather than Qt's visibility, so the width is right as soon as the flag
    // changes, before any layout pass.
    return width() - (m_VertShown ? verticalScrollBar()->sizeHint().width() : 0);
}

int TImageScrollBox::ClientHeight() const {
    return height() - (m_HorzShown ? horizontalScrollBar()->sizeHint().height() : 0);
}

bool TImageScrollBox::HorzScrollBarVisible() const {
    return m_HorzShown;
}

bool TImageScrollBox::VertScrollBarVisible() const {
    return m_VertShown;
}

// Reports 0 while the bar is off, whatever value the QScrollBar still holds.
int TImageScrollBox::HorzScrollPosition() const {
    return m_HorzShown ? horizontalScrollBar()->value() : 0;
}

int TImageScrollBox::VertScrollPosition() const {
    return m_VertShown ? verticalScrollBar()->value() : 0;
}

void TImageScrollBox::SetHorzScrollPosition(int Value) {
    if (m_HorzShown)
        horizontalScrollBar()->setValue(Value);
}

void TImageScrollBox::SetVertScrollPosition(int Value) {
    if (m_VertShown)
        verticalScrollBar()->setValue(Value);
}

void TImageScrollBox::SetScrollBarShown(Qt::Orientation Bar, bool Shown) {
    bool& shown = Bar == Qt::Horizontal ? m_HorzShown : m_VertShown;
    // Unchanged states return early, so the repeated calls in ComputeZoom and BuildDisplayGraphic
    // do not recompute ranges.
    if (shown == Shown)
        return;
    shown = Shown;
    const Qt::ScrollBarPolicy policy = Shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (Bar == Qt::Horizontal)
        setHorizontalScrollBarPolicy(policy);
    else
        setVerticalScrollBarPolicy(policy);
    UpdateScrollRanges();
}

// The range of a bar is the part of the image that does not fit: positions run from
// 0 to image size - client size, one page being the client size.
void TImageScrollBox::UpdateScrollRanges() {
    // E.g. an image 1200 wide in 800 client pixels gives the range 0 to 400 with a page step of
    // 800; a hidden bar gets range 0 to 0.
    const int w = m_DisplayImage->width(), h = m_DisplayImage->height();
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    hb->setRange(0, m_HorzShown ? std::max(0, w - ClientWidth()) : 0);
    // At least 1, as a zero client size would otherwise give Qt a page step of 0.
    hb->setPageStep(std::max(1, ClientWidth()));
    hb->setSingleStep(16);
    vb->setRange(0, m_VertShown ? std::max(0, h - ClientHeight()) : 0);
    vb->setPageStep(std::max(1, ClientHeight()));
    vb->setSingleStep(16);
}

void TImageScrollBox::PlaceDisplayImage() {
    // E.g. origin 0 and horizontal scroll 150 put the child's left edge at -150 in the viewport.
    m_DisplayImage->move(m_ImageOrigin.X - HorzScrollPosition(),
                         m_ImageOrigin.Y - VertScrollPosition());
}

void TImageScrollBox::scrollContentsBy(int, int) {
    // Qt's viewport scrolling is replaced by moving the child; the deltas are unused and the
    // position is read back from the bars.
    PlaceDisplayImage();
}

void TImageScrollBox::BeginScrollAction() {
    // OnBeginScroll fires only on entering a scroll action, so a second press before the release
    // does not repeat it.
    if (!m_Scrolling) {
        m_Scrolling = true;
        if (OnBeginScroll)
            OnBeginScroll(this);
    }
}

void TImageScrollBox::EndScrollAction() {
    if (m_Scrolling) {
        m_Scrolling = false;
        if (OnEndScroll)
            OnEndScroll(this);
    }
}

// A scroll action lasts from the press on a scroll bar to its release; a wheel turn
// is an action of its own.
bool TImageScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == horizontalScrollBar() || Watched == verticalScrollBar()) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            BeginScrollAction();
            break;
        case QEvent::MouseButtonRelease:
            EndScrollAction();
            break;
        default:
            break;
        }
    }
    // Every event is passed on; the filter only watches.
    return QAbstractScrollArea::eventFilter(Watched, Event);
}

void TImageScrollBox::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    // Fit modes depend on the client size, so each resize outside a running redraw recomputes zoom
    // and layout.
    if (!m_Redrawing)
        Redraw(false);
}

// Gets mouse events over the viewport outside the child, such as the margins of a centered
// picture; coordinates here are viewport pixels, not display pixels as from the child.
bool TImageScrollBox::viewportEvent(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(Event);
        const QPoint p = e->position().toPoint();
        // A double-click also counts as a press, after DblClick, in the same order TDisplayImage
        // uses.
        if (Event->type() == QEvent::MouseButtonDblClick) {
            if (m_MouseHandler)
                m_MouseHandler->DblClick();
            if (OnImageDblClick)
                OnImageDblClick(this);
        }
        if (m_MouseHandler)
            m_MouseHandler->MouseDown(MouseButtonOf(*e), ShiftStateOf(*e), p.x(), p.y());
        if (OnImageMouseDown)
            OnImageMouseDown(this, MouseButtonOf(*e), ShiftStateOf(*e), p.x(), p.y());
        // Returning true keeps the scroll area from handling the mouse event itself.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(Event);
        const QPoint p = e->position().toPoint();
        // In the margins any left-button release is a click, with no matching press required.
        if (e->button() == Qt::LeftButton) {
            if (m_MouseHandler)
                m_MouseHandler->Click();
            if (OnImageClick)
                OnImageClick(this);
        }
        if (m_MouseHandler)
            m_MouseHandler->MouseUp(MouseButtonOf(*e), ShiftStateOf(*e), p.x(), p.y());
        if (OnImageMouseUp)
            OnImageMouseUp(this, MouseButtonOf(*e), ShiftStateOf(*e), p.x(), p.y());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(Event);
        const QPoint p = e->position().toPoint();
        if (m_MouseHandler)
            m_MouseHandler->MouseMove(ShiftStateOf(*e), p.x(), p.y());
        if (OnImageMouseMove)
            OnImageMouseMove(this, ShiftStateOf(*e), p.x(), p.y());
        return true;
    }
    case QEvent::Wheel: {
        // One wheel turn is bracketed as a whole scroll action around Qt's own wheel scrolling.
        BeginScrollAction();
        const bool handled = QAbstractScrollArea::viewportEvent(Event);
        EndScrollAction();
        return handled;
    }
    default:
        return QAbstractScrollArea::viewportEvent(Event);
    }
}

// ---- redraw

void TImageScrollBox::HandlerBeforeRedraw() {
    if (m_MouseHandler)
        m_MouseHandler->BeforeRedraw();
}

void TImageScrollBox::HandlerAfterRedraw() {
    if (m_MouseHandler)
        m_MouseHandler->AfterRedraw();
}

void TImageScrollBox::ComputeZoom() {
    const int w0 = m_Graphic->Width(), h0 = m_Graphic->Height();
    switch (m_ZoomMode) {
    case zmOriginalSize:
        m_ZoomPercent = 100;
        break;
    case zmFullPage:
    case zmFitToPage: {
        // Both fit-page modes hide the bars first, so the client sizes measure the whole widget;
        // BuildDisplayGraphic shows them again if the result still does not fit.
        SetScrollBarShown(Qt::Vertical, false);
        const float rx = Ratio(ClientWidth(), w0);
        SetScrollBarShown(Qt::Horizontal, false);
        const float ry = Ratio(ClientHeight(), h0);
        // The smaller ratio fits both sides: an 800 x 600 client over a 1600 x 900 image gives 0.5
        // and 0.667, so 50%. Fit-to-page stops at 100%, so small pictures are not enlarged.
        m_ZoomPercent = static_cast<float>(100.0 * (rx >= ry ? ry : rx));
        if (m_ZoomMode == zmFitToPage && m_ZoomPercent > 100)
            m_ZoomPercent = 100;
        break;
    }
    case zmFitWidth:
        // The bars are left as they are, so a vertical bar already shown narrows the width used.
        m_ZoomPercent = static_cast<float>(100.0 * Ratio(ClientWidth(), w0));
        break;
    case zmFitHeight:
        SetScrollBarShown(Qt::Vertical, false);
        SetScrollBarShown(Qt::Horizontal, false);
        m_ZoomPercent = static_cast<float>(100.0 * Ratio(ClientHeight(), h0));
        break;
    case zmPercent:
        // Keeps the percentage set by SetZoomPercent.
        break;
    }
}

void TImageScrollBox::BuildDisplayGraphic() {
    // E.g. a 1001 x 750 picture at 25% gives 250 x 187 (truncated from 250.25 and 187.5); neither
    // side drops below 1.
    const long double scale = static_cast<long double>(m_ZoomPercent) / 100;
    const int w = std::max(1, TruncSize(m_Graphic->Width() * scale));
    const int h = std::max(1, TruncSize(m_Graphic->Height() * scale));

    // Horizontal first: showing it lowers ClientHeight, which the vertical test then uses.
    SetScrollBarShown(Qt::Horizontal, ClientWidth() < w);
    SetScrollBarShown(Qt::Vertical, ClientHeight() < h);

    TDibGraphic& display = m_DisplayImage->Graphic();
    // Black-and-white pictures with anti-aliasing on use the anti-alias transform; all others the
    // resize transform, which keeps the source's image format.
    if (m_Graphic->ImageFormat() == ifBlackWhite && m_AntiAliased) {
        m_AntiAliasTransform.Width = w;
        m_AntiAliasTransform.Height = h;
        m_AntiAliasTransform.ApplyOnDest(*m_Graphic, display);
    } else {
        m_ResizeTransform.Width = w;
        m_ResizeTransform.Height = h;
        m_ResizeTransform.OverrideDestFormat = true;
        m_ResizeTransform.DestFormat = m_Graphic->ImageFormat();
        m_ResizeTransform.ApplyOnDest(*m_Graphic, display);
    }

    m_DisplayImage->resize(w, h);
    UpdateScrollRanges();
    // Every rebuild scrolls back to the top-left corner.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);

    m_ImageOrigin = {0, 0};
    // Centering applies only on an axis where the picture is smaller than the widget: a widget 800
    // wide and a picture 500 wide give origin X 150.
    if (m_Centered) {
        HandlerBeforeRedraw();
        m_ImageOrigin.Y = h < height() ? static_cast<int>(SafeTrunc((height() - h) / 2.0)) : 0;
        m_ImageOrigin.X = w < width() ? static_cast<int>(SafeTrunc((width() - w) / 2.0)) : 0;
        PlaceDisplayImage();
        HandlerAfterRedraw();
    }
    PlaceDisplayImage();
    // Viewport coordinates before scrolling, with right and bottom at origin plus size.
    m_ImageRect = {m_ImageOrigin.X, m_ImageOrigin.Y, m_ImageOrigin.X + w, m_ImageOrigin.Y + h};
    m_DisplayImage->update();
}

void TImageScrollBox::Redraw(bool GraphicChanged) {
    // Not visible means hidden on purpose: a control inside a window that is not
    // shown yet still redraws.
    const bool hidden = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    // With no parent there is nothing to draw into; a redraw already running is not entered again.
    if (!parentWidget() || hidden || m_Redrawing)
        return;
    TFlagGuard redrawing(m_Redrawing);
    // An empty graphic frees the display copy and hides the child, and neither OnZoomChange nor
    // OnRedraw is called.
    if (m_Graphic->IsEmpty()) {
        m_DisplayImage->Graphic().FreeImage();
        SetScrollBarShown(Qt::Horizontal, false);
        SetScrollBarShown(Qt::Vertical, false);
        m_DisplayImage->hide();
        return;
    }
    ComputeZoom();
    // Only a zoom that differs from the last reported one fires OnZoomChange, so a resize in
    // percent mode stays silent.
    const bool changed = m_ZoomPercent != m_LastReportedZoom;
    if (changed && OnZoomChange)
        OnZoomChange(this, m_ZoomPercent);
    m_LastReportedZoom = m_ZoomPercent;
    // The mouse handler is bracketed only when the picture or its scale has changed.
    if (GraphicChanged || changed)
        HandlerBeforeRedraw();
    BuildDisplayGraphic();
    if (OnRedraw)
        OnRedraw(*m_Graphic);
    if (m_DisplayImage->isHidden())
        m_DisplayImage->show();
    if (GraphicChanged || changed)
        HandlerAfterRedraw();
}

// ---- zoom and view options

void TImageScrollBox::SetZoomMode(TZoomMode Mode) {
    if (Mode == m_ZoomMode)
        return;
    m_ZoomMode = Mode;
    Redraw(false);
}

void TImageScrollBox::SetZoomPercent(double Value) {
    if (m_ZoomMode == zmPercent && Value == m_ZoomPercent)
        return;
    // NaN compares false with everything: refused like a zoom at or below 0.1.
    if (m_Graphic->IsEmpty() || !(Value > 0.1))
        return;
    m_LastReportedZoom = m_ZoomPercent;
    // Values above MaxZoomPercent are clamped to it; setting a percentage switches the mode to
    // zmPercent.
    m_ZoomPercent = static_cast<float>(Value > MaxZoomPercent ? MaxZoomPercent : Value);
    m_ZoomMode = zmPercent;
    HandlerBeforeRedraw();
    Redraw(false);
    HandlerAfterRedraw();
    if (OnZoomChange)
        OnZoomChange(this, m_ZoomPercent);
}

void TImageScrollBox::SetCentered(bool Value) {
    if (Value == m_Centered)
        return;
    m_Centered = Value;
    HandlerBeforeRedraw();
    Redraw(false);
    HandlerAfterRedraw();
}

void TImageScrollBox::SetAntiAliased(bool Value) {
    if (Value == m_AntiAliased)
        return;
    m_AntiAliased = Value;
    // Only black-and-white pictures use the anti-alias transform, so other formats need no redraw.
    if (m_Graphic->ImageFormat() == ifBlackWhite && !m_Graphic->IsEmpty())
        Redraw(false);
}

// ---- mouse handlers

void TImageScrollBox::SetMouseHandler(TMouseHandler* Handler, bool Owned) {
    if (Handler == m_MouseHandler)
        return;
    TMouseHandler* old = m_MouseHandler;
    // Cleared before the old handler is deleted, so code its destructor reaches finds no current
    // handler.
    m_MouseHandler = nullptr;
    if (MouseHandlerOwnership)
        delete old;
    m_MouseHandler = Handler;
    // The ownership flag now describes the new handler; an unowned one must outlive its use here.
    MouseHandlerOwnership = Owned;
}

void TImageScrollBox::SetMouseMode(TImageMouseMode Mode) {
    if (Mode == m_MouseMode)
        return;
    // The outgoing annotation handler's text is saved and loaded into the new handler, so
    // switching modes keeps the annotations.
    if (TAnnotationHandlerBase* annotations = AnnotationHandler())
        m_Annotations = annotations->AnnotationString();
    TMouseHandler* handler = nullptr;
    switch (Mode) {
    case imDrag:
        handler = new TDragMouseHandler(*this);
        break;
    case imQuickSelect:
        handler = new TQuickSelectMouseHandler(*this);
        break;
    case imRubberband:
        handler = new TRubberbandMouseHandler(*this);
        break;
    case imAnnotate:
        if (AnnotationHandlerFactory)
            handler = AnnotationHandlerFactory(*this);
        break;
    case imNone:
        break;
    }
    SetMouseHandler(handler, true);
    if (auto* annotations = dynamic_cast<TAnnotationHandlerBase*>(handler))
        annotations->LoadAnnotations(m_Annotations);
    // Without a handler the child falls back to the arrow cursor.
    if (!handler)
        m_DisplayImage->setCursor(Qt::ArrowCursor);
    m_MouseMode = Mode;
}

TAnnotationHandlerBase* TImageScrollBox::AnnotationHandler() const {
    return dynamic_cast<TAnnotationHandlerBase*>(m_MouseHandler);
}

TRubberbandMouseHandler& TImageScrollBox::RubberbandHandler() {
    auto* handler = dynamic_cast<TRubberbandMouseHandler*>(m_MouseHandler);
    // Selection commands throw ELumivorError outside rubberband mode instead of doing nothing.
    if (!handler)
        throw ELumivorError("Rubberband mouse handler not active");
    return *handler;
}

void TImageScrollBox::ClearRubberbandSelection() {
    if (auto* handler = dynamic_cast<TRubberbandMouseHandler*>(m_MouseHandler))
        handler->ClearSelection();
}

// ---- the source graphic

void TImageScrollBox::NewGraphic(TDibGraphic& Graphic) {
    if (OnNewGraphic)
        OnNewGraphic(Graphic);
    // A TIFF's first custom tag carries the annotation text, the same tag WriteGraphic fills;
    // other formats start with none.
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(&Graphic))
        m_Annotations = tiff->CustomTags[0].Value;
    else
        m_Annotations.clear();
    if (TAnnotationHandlerBase* annotations = AnnotationHandler())
        annotations->LoadAnnotations(m_Annotations);
}

void TImageScrollBox::ReplaceGraphic(std::unique_ptr<TDibGraphic> Graphic) {
    m_Graphic = std::move(Graphic);
    NewGraphic(*m_Graphic);
    Redraw(true);
}

void TImageScrollBox::AssignGraphic(const TDibGraphic& Source) {
    // Copies into the existing graphic, unlike ReplaceGraphic, and clears the file name.
    m_Graphic->Assign(&Source);
    m_FileName.clear();
    SetAnnotations("");
    ClearRubberbandSelection();
    NewGraphic(*m_Graphic);
    Redraw(true);
}

void TImageScrollBox::Clear() {
    // Frames are cleared before the image, so an animated picture leaves no frames behind.
    m_Graphic->ClearFrames();
    m_Graphic->FreeImage();
    m_FileName.clear();
    SetAnnotations("");
    ClearRubberbandSelection();
    NewGraphic(*m_Graphic);
    Redraw(true);
}

// ---- files

void TImageScrollBox::SetFileName(const std::string& Name) {
    // An empty name clears the box; any other name loads page 1.
    if (Name.empty())
        Clear();
    else
        LoadPage(Name, 1);
}

int TImageScrollBox::FilePageCount(const std::string& FileName) {
    // Files only the picture loader can read count as one page.
    if (!GetGraphicClass(FileName))
        return 1;
    TFileStream stream(FileName, fmOpenRead);
    std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
    return graphic->GetImageCount(stream);
}

std::unique_ptr<TDibGraphic> TImageScrollBox::LoadGraphic(const std::string& FileName, int Page) {
    TFileStream stream(FileName, fmOpenRead);
    // With no registered class Qt's plugins read the stream and Page is not used.
    if (!GetGraphicClass(FileName))
        return LoadWithPictureLoader(stream, FileName, this, OnReadWriteProgress);
    std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
    graphic->OnProgress = OnReadWriteProgress;
    // Page 0 loads every image; any other number loads just that page.
    if (Page != 0)
        graphic->ImageToLoad = Page;
    else
        graphic->LoadAllImages = true;
    graphic->LoadFromStream(stream);
    // Progress is detached after loading, so the graphic held by the box makes no further calls to
    // it.
    graphic->OnProgress = nullptr;
    return graphic;
}

// A failed load keeps the picture that was shown (and may hold unsaved changes):
// only a complete new graphic replaces it.
void TImageScrollBox::LoadPage(const std::string& FileName, int Page) {
    // Animation stops during the load and TRestartAnimation's destructor restarts it on every
    // exit, a failed load included; SetAnimated(true) turns itself off again if the new graphic
    // has fewer than two frames.
    const bool wasAnimated = m_Animated;
    if (wasAnimated)
        SetAnimated(false);
    struct TRestartAnimation {
        TImageScrollBox& Box;
        bool Restart;
        ~TRestartAnimation() {
            if (Restart)
                Box.SetAnimated(true);
        }
    } restart{*this, wasAnimated};

    // A read-ahead of this very file still running is waited for rather than done
    // twice (bounded: a worker stuck on a file that never ends is left behind).
    const bool readAhead =
        !m_ReadAheadFileName.empty() && SameFileName(FileName, m_ReadAheadFileName);
    // The wait is capped at 10 seconds; the slot is checked for a graphic either way.
    if (readAhead && m_ReadAhead->Busy())
        m_ReadAhead->WaitWhileBusy(std::chrono::seconds(10));
    // A finished read-ahead is taken instead of reading the file again, and the name is cleared so
    // that result is not taken twice.
    if (readAhead && m_ReadAhead->HasGraphic()) {
        std::unique_ptr<TDibGraphic> graphic = m_ReadAhead->Take();
        m_ReadAheadFileName.clear();
        ClearRubberbandSelection();
        ReplaceGraphic(std::move(graphic));
    } else {
        ClearRubberbandSelection();
        ReplaceGraphic(LoadGraphic(FileName, Page));
    }
    // Set only after ReplaceGraphic returns, so a load that throws keeps the old name too.
    m_FileName = FileName;
}

void TImageScrollBox::WriteGraphic(TStream& Stream, const std::string& Extension, bool Append) {
    // The target class follows Extension; an unknown extension throws before the busy cursor and
    // the copy.
    std::unique_ptr<TDibGraphic> target = CreateGraphicForFile(Extension);
    TBusyCursor busy;
    target->Assign(m_Graphic.get());
    // The current annotation text goes into a TIFF's first custom tag, where NewGraphic reads it
    // on load.
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(target.get()))
        tiff->CustomTags[0].Value = Annotations();
    if (OnBeforeSave)
        OnBeforeSave(this, *target);
    target->OnProgress = OnReadWriteProgress;
    if (Append)
        target->AppendToStream(Stream);
    else
        target->SaveToStream(Stream);
}

void TImageScrollBox::SaveToStream(TStream& Stream, const std::string& Extension) {
    WriteGraphic(Stream, Extension, false);
}

void TImageScrollBox::AppendToStream(TStream& Stream, const std::string& Extension) {
    WriteGraphic(Stream, Extension, true);
}

// Both write into a file beside the target that replaces it only when complete, so
// a failed save or append leaves an existing file as it was.
void TImageScrollBox::SaveToFile(const std::string& FileName) {
    CreateGraphicForFile(FileName); // the registry's error before anything is written
    TBusyCursor busy;
    SaveGraphicToFile(
        *m_Graphic, FileName, Annotations(),
        [this](TDibGraphic& Target) {
            if (OnBeforeSave)
                OnBeforeSave(this, Target);
        },
        OnReadWriteProgress);
    // Recorded only once the save has returned without throwing.
    m_FileName = FileName;
}

void TImageScrollBox::AppendToFile(const std::string& FileName) {
    CreateGraphicForFile(FileName);
    TBusyCursor busy;
    AppendGraphicToFile(
        *m_Graphic, FileName, Annotations(),
        [this](TDibGraphic& Target) {
            if (OnBeforeSave)
                OnBeforeSave(this, Target);
        },
        OnReadWriteProgress);
}

void TImageScrollBox::SetReadAheadFileName(const std::string& Name) {
    m_ReadAheadFileName = Name;
    const uint64_t generation = m_ReadAhead->NewRequest();
    StartReadGraphicThread(m_ReadAhead, generation, Name);
}

void TImageScrollBox::AdoptReadAhead(std::shared_ptr<TReadAheadSlot> Slot,
                                     const std::string& Name) {
    // The old slot is cancelled before it is dropped, as its thread may still hold it.
    m_ReadAhead->Cancel();
    m_ReadAhead = std::move(Slot);
    m_ReadAheadFileName = Name;
}

bool TImageScrollBox::ReadAheadBusy() const {
    return m_ReadAhead->Busy();
}

bool TImageScrollBox::ReadAheadReady() const {
    return m_ReadAhead->HasGraphic();
}

// ---- frames

void TImageScrollBox::ShowFrame(int N) {
    m_Graphic->SetCurrentFrame(N);
    Redraw(true);
}

void TImageScrollBox::SetAnimated(bool Value) {
    if (Value == m_Animated)
        return;
    m_Animated = Value;
    // Fewer than two frames cannot animate, so the flag falls back to false and the timer stops.
    if (!Value || FrameCount() <= 1) {
        m_AnimationTimer.stop();
        m_Animated = false;
        return;
    }
    // The child grows to the largest frame so every frame fits; frames of 100 x 80 and 120 x 60
    // give 120 x 80.
    int w = m_DisplayImage->width(), h = m_DisplayImage->height();
    for (int i = 1; i <= FrameCount(); ++i) {
        const TDibGraphic* frame = m_Graphic->GetFrame(i);
        w = std::max(w, frame->Width());
        h = std::max(h, frame->Height());
    }
    m_DisplayImage->resize(w, h);
    // The graphic's FrameDelay follows the frame on show, so each interval is that frame's delay.
    m_AnimationTimer.setInterval(m_Graphic->FrameDelay);
    m_AnimationTimer.start();
}

// The delay counts from the end of a frame's redraw.
void TImageScrollBox::AnimationTick() {
    if (FrameCount() < 2)
        return;
    m_AnimationTimer.stop();
    // Wraps to frame 1 after the last and also on an index below 1; with 5 frames, 5 goes to 1 and
    // 3 to 4.
    ShowFrame(FrameIndex() + 1 > FrameCount() || FrameIndex() < 1 ? 1 : FrameIndex() + 1);
    m_AnimationTimer.setInterval(m_Graphic->FrameDelay);
    // A SetAnimated(false) during the redraw leaves the timer stopped.
    if (m_Animated)
        m_AnimationTimer.start();
}

// ---- selection commands

void TImageScrollBox::CopySelection() {
    RubberbandHandler().CopyToClipboard();
}

void TImageScrollBox::CropToSelection() {
    TRubberbandMouseHandler& handler = RubberbandHandler();
    handler.Crop();
    handler.ClearSelection();
}

void TImageScrollBox::PasteIntoSelection(const TDibGraphic& Source) {
    const TRect r = RubberbandHandler().SelectionRect();
    // Stretches Source over the selection on the source graphic; nothing here redraws the view.
    m_Graphic->Canvas().StretchDraw(r, Source);
}

void TImageScrollBox::ZoomToSelection() {
    TRubberbandMouseHandler& handler = RubberbandHandler();
    if (!handler.HasSelection())
        throw ERubberbandError("A region is not selected");
    const TRect r = handler.BandRect();
    handler.ClearSelection();
    const float z0 = m_ZoomPercent;
    // The +1 counts both band edges; at 100% a band 400 by 200 pixels in an 800 x 600 box gives
    // 200% and 300%, and the smaller, 200%, wins.
    const float zx =
        static_cast<float>(static_cast<long double>(width()) / (r.Right - r.Left + 1) * z0);
    const float zy =
        static_cast<float>(static_cast<long double>(height()) / (r.Bottom - r.Top + 1) * z0);
    SetZoomPercent(std::min(zx, zy));
    // The band's corner scales with the zoom change: going from 100% to 200%, Left 100 scrolls to
    // 200. A hidden bar ignores the value.
    SetHorzScrollPosition(static_cast<int>(SafeTrunc(m_ZoomPercent / z0 * r.Left)));
    SetVertScrollPosition(static_cast<int>(SafeTrunc(m_ZoomPercent / z0 * r.Top)));
}

// ---- annotations

std::string TImageScrollBox::Annotations() {
    // Refreshes the cached text from an active annotation handler, so it includes the current
    // edits.
    if (TAnnotationHandlerBase* annotations = AnnotationHandler())
        m_Annotations = annotations->AnnotationString();
    return m_Annotations;
}

void TImageScrollBox::SetAnnotations(const std::string& Value) {
    if (TAnnotationHandlerBase* annotations = AnnotationHandler())
        annotations->LoadAnnotations(Value);
    m_Annotations = Value;
}

// Each command acts only with an annotation handler active and a non-empty picture; otherwise it
// does nothing.
#define ANNOTATION_COMMAND(Name)                                                                   \
    void TImageScrollBox::Name() {                                                                 \
        if (TAnnotationHandlerBase* annotations = AnnotationHandler();                             \
            annotations && !m_Graphic->IsEmpty())                                                  \
            annotations->Name();                                                                   \
    }
ANNOTATION_COMMAND(AddNote)
ANNOTATION_COMMAND(AddText)
ANNOTATION_COMMAND(AddRectangle)
ANNOTATION_COMMAND(AddLine)
ANNOTATION_COMMAND(AddImage)
#undef ANNOTATION_COMMAND

void TImageScrollBox::MakeAnnotationsPermanent() {
    TAnnotationHandlerBase* annotations = AnnotationHandler();
    if (!annotations)
        return;
    // The picture becomes true colour before burning in, so the drawn annotations are not held to
    // a palette or to black and white.
    TImageFormatTransform toTrueColor;
    toTrueColor.TargetFormat = ifTrueColor;
    toTrueColor.Apply(*m_Graphic);
    annotations->BurnIn();
}
