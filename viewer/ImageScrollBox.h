#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/transforms/AntiAliasTransform.h"
#include "imaging/transforms/ResizeTransform.h"
#include "viewer/MouseHandler.h"
#include "viewer/ViewerTypes.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <memory>
#include <string>

class TDisplayImage;
class TReadAheadSlot;
class TStream;

// The annotation handler's side of the viewer: the annotation editor plugs in
// through AnnotationHandlerFactory; until one is set, imAnnotate installs nothing and
// the annotation string is only kept.
class TAnnotationHandlerBase : public TMouseHandler {
public:
    using TMouseHandler::TMouseHandler;
    // The marks as an annotation string, and replacing every mark by those of one.
    virtual std::string AnnotationString() = 0;
    virtual void LoadAnnotations(const std::string& Annotations) = 0;
    virtual void AddNote() = 0;
    virtual void AddText() = 0;
    virtual void AddRectangle() = 0;
    virtual void AddLine() = 0;
    virtual void AddImage() = 0;
    // Draws the marks into the (true-colour) source graphic, removes them and redraws.
    virtual void BurnIn() = 0;
};

// The window in which the viewer shows one image: the source graphic (Graphic), a
// copy resampled at the current zoom (DisplayedGraphic) shown unstretched in a child
// picture control, scroll bars, six zoom modes, frames and animation, loading and
// saving through the format registry, a read-ahead of the next file, and one
// exchangeable mouse handler.
//
// Client pixels are those of the viewport (the area inside the scroll bars); the
// scroll positions are the offsets of the display image's top-left corner, and a
// display pixel (x, y) is shown at client pixel (x - H, y - V) when not centred.
//
// User-interface thread only, except the read-ahead worker, which touches nothing
// but its result slot.
class TImageScrollBox : public QAbstractScrollArea, public TObject {
public:
    explicit TImageScrollBox(QWidget* Parent = nullptr);
    ~TImageScrollBox() override;
    std::string ClassName() const override { return "TImageScrollBox"; }

    // ---- the image
    TDibGraphic& Graphic() { return *m_Graphic; }
    TDibGraphic& DisplayedGraphic();
    TDisplayImage& DisplayImage() { return *m_DisplayImage; }
    // Recomputes the zoom and rebuilds the display graphic; the view returns to the
    // top-left corner of the image.
    void Redraw(bool GraphicChanged);
    // Shows a copy of Source as a new, unnamed image.
    void AssignGraphic(const TDibGraphic& Source);
    void Clear();
    TRect ImageRect() const { return m_ImageRect; }

    // ---- files
    const std::string& FileName() const { return m_FileName; }
    // A name opens its page 1; the empty string empties the viewer.
    void SetFileName(const std::string& Name);
    int FilePageCount(const std::string& FileName);
    // Page >= 1 opens that page; 0 opens every page as frames. A failed load leaves
    // an empty source graphic, the file name, annotations and display as they were,
    // and passes the error on.
    void LoadPage(const std::string& FileName, int Page);
    void SaveToFile(const std::string& FileName);
    void SaveToStream(TStream& Stream, const std::string& Extension);
    void AppendToFile(const std::string& FileName);
    void AppendToStream(TStream& Stream, const std::string& Extension);
    const std::string& ReadAheadFileName() const { return m_ReadAheadFileName; }
    void SetReadAheadFileName(const std::string& Name);
    // Takes over a read-ahead that someone else started for Name (the program starts
    // one for the file on its command line before its window exists).
    void AdoptReadAhead(std::shared_ptr<TReadAheadSlot> Slot, const std::string& Name);
    // True while a read-ahead worker runs; ReadAheadReady once it delivered.
    bool ReadAheadBusy() const;
    bool ReadAheadReady() const;

    // ---- zoom
    TZoomMode ZoomMode() const { return m_ZoomMode; }
    void SetZoomMode(TZoomMode Mode);
    float ZoomPercent() const { return m_ZoomPercent; }
    void SetZoomPercent(double Value);
    double MaxZoomPercent = 1000;
    bool Centered() const { return m_Centered; }
    void SetCentered(bool Value);
    bool AntiAliased() const { return m_AntiAliased; }
    void SetAntiAliased(bool Value);

    // ---- frames
    bool Animated() const { return m_Animated; }
    void SetAnimated(bool Value);
    int FrameCount() const { return m_Graphic->FrameCount(); }
    int FrameIndex() const { return m_Graphic->CurrentFrame(); }
    void ShowFrame(int N);
    const QTimer& AnimationTimer() const { return m_AnimationTimer; }

    // ---- mouse
    TImageMouseMode MouseMode() const { return m_MouseMode; }
    void SetMouseMode(TImageMouseMode Mode);
    TMouseHandler* MouseHandler() const { return m_MouseHandler; }
    // Installs Handler in place of the current one (freed when owned); ownership
    // passes to the control when Owned.
    void SetMouseHandler(TMouseHandler* Handler, bool Owned);
    bool MouseHandlerOwnership = true;
    // Makes the annotation handler for imAnnotate.
    static std::function<TAnnotationHandlerBase*(TImageScrollBox&)> AnnotationHandlerFactory;

    // ---- selection (the rubber-band handler must be installed)
    void CopySelection();
    void CropToSelection();
    void PasteIntoSelection(const TDibGraphic& Source);
    void ZoomToSelection();

    // ---- annotations
    std::string Annotations();
    void SetAnnotations(const std::string& Value);
    void AddNote();
    void AddText();
    void AddRectangle();
    void AddLine();
    void AddImage();
    void MakeAnnotationsPermanent();

    // ---- scrolling, in client pixels
    int HorzScrollPosition() const;
    int VertScrollPosition() const;
    void SetHorzScrollPosition(int Value);
    void SetVertScrollPosition(int Value);
    bool HorzScrollBarVisible() const;
    bool VertScrollBarVisible() const;
    // The viewport's size as the scroll bars now stand (also before the control is
    // shown).
    int ClientWidth() const;
    int ClientHeight() const;

    // ---- events
    TZoomChangeEvent OnZoomChange;
    TBeforeSaveViewerEvent OnBeforeSave;
    TRedrawEvent OnRedraw;
    TNewGraphicEvent OnNewGraphic;
    TQuickSelectEvent OnQuickSelect;
    TRubberbandChangeEvent OnRubberbandChange;
    TMouseEvent OnImageMouseDown;
    TMouseEvent OnImageMouseUp;
    TMouseMoveEvent OnImageMouseMove;
    TNotifyEvent OnImageClick;
    TNotifyEvent OnImageDblClick;
    TLumivorProgressEvent OnReadWriteProgress;
    TNotifyEvent OnBeginScroll;
    TNotifyEvent OnEndScroll;

protected:
    // Run whenever the source graphic was replaced or refilled.
    virtual void NewGraphic(TDibGraphic& Graphic);

    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool viewportEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ComputeZoom();
    void BuildDisplayGraphic();
    void PlaceDisplayImage();
    void SetScrollBarShown(Qt::Orientation Bar, bool Shown);
    void UpdateScrollRanges();
    void ReplaceGraphic(std::unique_ptr<TDibGraphic> Graphic);
    std::unique_ptr<TDibGraphic> LoadGraphic(const std::string& FileName, int Page);
    void WriteGraphic(TStream& Stream, const std::string& Extension, bool Append);
    void ClearRubberbandSelection();
    class TRubberbandMouseHandler& RubberbandHandler();
    TAnnotationHandlerBase* AnnotationHandler() const;
    void AnimationTick();
    void BeginScrollAction();
    void EndScrollAction();
    void HandlerBeforeRedraw();
    void HandlerAfterRedraw();

    std::unique_ptr<TDibGraphic> m_Graphic;
    TDisplayImage* m_DisplayImage; // child of the viewport
    TResizeTransform m_ResizeTransform;
    TAntiAliasTransform m_AntiAliasTransform;
    TMouseHandler* m_MouseHandler = nullptr;
    TImageMouseMode m_MouseMode = imNone;
    TZoomMode m_ZoomMode = zmOriginalSize;
    float m_ZoomPercent = 100;
    float m_LastReportedZoom = 100;
    bool m_AntiAliased = false;
    bool m_Centered = false;
    bool m_Animated = false;
    QTimer m_AnimationTimer;
    std::string m_FileName;
    std::string m_ReadAheadFileName;
    std::shared_ptr<TReadAheadSlot> m_ReadAhead;
    bool m_Redrawing = false;
    bool m_Scrolling = false;
    TRect m_ImageRect;
    TPoint m_ImageOrigin; // the display image's place at scroll positions 0
    std::string m_Annotations;
    bool m_HorzShown = false;
    bool m_VertShown = false;
};
