// The main window as an image viewer: the toolbar strip, the image view, the idle
// update of the commands, and the procedures the viewer commands share.
#include "app/Application.h"
#include "app/LvMainForm.h"
#include "app/ToolbarGlyphs.h"
#include "app/UpDown.h"
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "imaging/transforms/ImageTransform.h"
#include "viewer/DisplayImage.h"
#include "viewer/ImageScrollBox.h"
#include "viewer/ReadGraphicThread.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

// What the toolbar shows, logged whenever the viewer changes it (off unless switched
// on with QT_LOGGING_RULES="snapvane.viewer.info=true").
Q_LOGGING_CATEGORY(lcViewer, "snapvane.viewer", QtWarningMsg)
// "painted open|transform MS EPOCH_MS": from the start of an open or a transform to
// the next paint of the image, for the benchmarks.
Q_LOGGING_CATEGORY(lcTiming, "snapvane.timing", QtWarningMsg)

namespace {

// Writes the zoom and page edits and the three size labels as one info line of the viewer
// category. It is called after each zoom change the view reports, each redraw and each typed zoom.
void LogToolbar(const TLVMainForm& Form) {
    qCInfo(lcViewer).noquote() << "toolbar: zoom" << Form.ZoomEdit->text() << "page"
                               << Form.PageEdit->text() << "size" << Form.XLbl->text()
                               << Form.ByLbl->text() << Form.YLbl->text();
}

// Makes one flat strip button at horizontal offset X, 1 pixel from the top and 24 by 22 pixels.
// NoFocus means a click on it does not take keyboard focus from the edits or the image.
QToolButton* GlyphButton(QWidget* Parent, TToolbarGlyph Glyph, const QString& Hint, int X) {
    auto* b = new QToolButton(Parent);
    b->setIcon(ToolbarGlyph(Glyph));
    b->setToolTip(Hint);
    b->setAutoRaise(true); // flat
    b->setGeometry(X, 1, 24, 22);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Lays out the strip's right-hand progress bar whenever the strip's width changes.
class TTopPanelLayout : public QObject {
public:
    // The filter is parented to the panel, so it lives exactly as long as the panel. It only
    // points at the bar; the bar's own parent is the panel.
    TTopPanelLayout(QWidget* Panel, QProgressBar* Bar) : QObject(Panel), m_Bar(Bar) {
        Panel->installEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) {
            auto* panel = static_cast<QWidget*>(Watched);
            // Pins the 87-pixel bar 2 pixels from the strip's right edge: on a 600-pixel strip it
            // starts at x 511.
            m_Bar->setGeometry(panel->width() - 87 - 2, 3, 87, 19);
        }
        // Returning false lets the resize still reach the panel itself.
        return false;
    }

private:
    QProgressBar* m_Bar;
};

} // namespace

// Builds the strip and the image view in a zero-margin column, the strip at a fixed 25 pixels and
// the view with stretch 1 so it takes the rest. It then wires the edits, buttons, timing callback,
// clipboard watch and idle timer.
void TLVMainForm::BuildViewer() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QFrame(central);
    TopPanel->setObjectName("TopPanel");
    static_cast<QFrame*>(TopPanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TopPanel->setFixedHeight(25);
    // Buttons sit in pairs 25 pixels apart, with 31 pixels from one pair to the next: 2 and 27, 58
    // and 83, 114 and 139.
    OpenBtn = GlyphButton(TopPanel, tgOpen, "Open", 2);
    SaveBtn = GlyphButton(TopPanel, tgSave, "Save", 27);
    PrintBtn = GlyphButton(TopPanel, tgPrint, "Print", 58);
    ScanBtn = GlyphButton(TopPanel, tgScan, "Scan", 83);
    CopyBtn = GlyphButton(TopPanel, tgCopy, "Copy", 114);
    PasteBtn = GlyphButton(TopPanel, tgPaste, "Paste", 139);

    ZoomLbl = new QLabel("&Zoom", TopPanel);
    ZoomLbl->setGeometry(168, 4, 38, 17);
    ZoomEdit = new QLineEdit("100", TopPanel);
    ZoomEdit->setObjectName("ZoomEdit");
    // Three characters hold the highest zoom the up-down range allows, 999.
    ZoomEdit->setMaxLength(3);
    ZoomEdit->setGeometry(208, 2, 34, 21);
    ZoomLbl->setBuddy(ZoomEdit);
    ZoomUpDown = new TUpDown(ZoomEdit, TopPanel);
    ZoomUpDown->setGeometry(242, 2, 15, 21);
    ZoomUpDown->Thousands = false;
    ZoomUpDown->SetRange(5, 999);
    ZoomUpDown->SetPosition(100);

    PageLbl = new QLabel("&Page", TopPanel);
    PageLbl->setGeometry(264, 4, 34, 17);
    PageEdit = new QLineEdit("1", TopPanel);
    PageEdit->setObjectName("PageEdit");
    // Five characters, so a page number with a thousands separator still fits.
    PageEdit->setMaxLength(5);
    PageEdit->setGeometry(300, 2, 44, 21);
    PageLbl->setBuddy(PageEdit);
    PageUpDown = new TUpDown(PageEdit, TopPanel);
    PageUpDown->setGeometry(344, 2, 15, 21);
    // One page until OpenImageFile sets the range to the opened file's page count.
    PageUpDown->SetRange(1, 1);
    PageUpDown->SetPosition(1);
    PageUpDown->Wrap = true;

    XLbl = new QLabel(TopPanel);
    XLbl->setObjectName("XLbl");
    XLbl->setGeometry(368, 5, 40, 15);
    XLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ByLbl = new QLabel("x", TopPanel);
    ByLbl->setGeometry(412, 5, 8, 15);
    YLbl = new QLabel(TopPanel);
    YLbl->setObjectName("YLbl");
    YLbl->setGeometry(422, 5, 40, 15);

    ProgressBar = new QProgressBar(TopPanel);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    // Not kept in a variable: the panel owns the filter through its QObject parent.
    new TTopPanelLayout(TopPanel, ProgressBar);

    ImageScrollBox = new TImageScrollBox(central);
    ImageScrollBox->setObjectName("ImageScrollBox");
    ImageScrollBox->SetZoomMode(zmPercent);
    ImageScrollBox->MouseHandlerOwnership = true;
    // OnZoomChange keeps the zoom edit in step with zooms the view makes itself. The other two
    // callbacks refresh the size labels and set TIFF compression before a save.
    ImageScrollBox->OnZoomChange = [this](TImageScrollBox*, float Zoom) {
        ImageScrollBoxZoomChange(Zoom);
    };
    ImageScrollBox->OnBeforeSave = [this](TImageScrollBox*, TDibGraphic& Graphic) {
        ImageScrollBoxBeforeSave(Graphic);
    };
    ImageScrollBox->OnRedraw = [this](TDibGraphic& Graphic) { ImageScrollBoxRedraw(Graphic); };
    // The form filters the viewport's events, which is how eventFilter sees Ctrl+wheel before the
    // view scrolls.
    ImageScrollBox->viewport()->installEventFilter(this);
    // Logs only when StartTiming has armed a label. Clearing the label means only the first paint
    // after an open or a transform is reported.
    ImageScrollBox->DisplayImage().OnPainted = [this] {
        if (m_TimingLabel.isEmpty())
            return;
        qCInfo(lcTiming).noquote() << "painted" << m_TimingLabel << m_Timing.elapsed()
                                   << QDateTime::currentMSecsSinceEpoch();
        m_TimingLabel.clear();
    };

    layout->addWidget(TopPanel);
    layout->addWidget(ImageScrollBox, 1);
    setCentralWidget(central);
    setAcceptDrops(true);

    // The attached flags are false while SetZoomEditText and SetPageEditText write the text. So
    // only changes the user types run a zoom or a page load.
    connect(ZoomEdit, &QLineEdit::textChanged, this, [this] {
        if (m_ZoomEditAttached)
            RunCommand([this] { ZoomEditChange(); });
    });
    connect(PageEdit, &QLineEdit::textChanged, this, [this] {
        if (m_PageEditAttached)
            RunCommand([this] { PageEditChange(); });
    });
    // Each strip button calls the same click handler as its menu entry.
    connect(OpenBtn, &QToolButton::clicked, this, Guarded([this] { OpenMenuClick(); }));
    connect(SaveBtn, &QToolButton::clicked, this, Guarded([this] { SaveMenuClick(); }));
    connect(CopyBtn, &QToolButton::clicked, this, Guarded([this] { CopyMenuClick(); }));
    connect(PasteBtn, &QToolButton::clicked, this, Guarded([this] { PasteMenuClick(); }));
    connect(PrintBtn, &QToolButton::clicked, this, Guarded([this] { PrintMenuClick(); }));
    connect(ScanBtn, &QToolButton::clicked, this, Guarded([this] { ScanMenuClick(); }));

    // Qt has no idle message: the command states are brought up to date after every
    // burst of events, at most ten times a second.
    m_IdleTimer = new QTimer(this);
    m_IdleTimer->setInterval(100);
    connect(m_IdleTimer, &QTimer::timeout, this, [this] { UpdateCommands(); });
    m_IdleTimer->start();
    // The clipboard's image state is cached here, so UpdateCommands, run every 100 ms, never
    // queries the clipboard itself.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        m_ClipboardHasImage = data && data->hasImage();
    });
    // dataChanged reports only later changes, so the starting state is read once here.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    m_ClipboardHasImage = data && data->hasImage();
}

// Viewer preparation, a step of FormCreate.
void TLVMainForm::PrepareViewer() {
    AnnotateMenuClick();
    UndoGraphic = std::make_unique<TDibGraphic>();
    RegisterProgramFormats();
    // A file that does not open is reported, and the start goes on: the settings and
    // hot keys that follow must not depend on it.
    RunCommand([this] { OpenCommandLineFile(QCoreApplication::arguments()); });
    // The menu checks mirror the view's own settings once the start is done.
    AntiAliasedMenu->setChecked(ImageScrollBox->AntiAliased());
    CenteredMenu->setChecked(ImageScrollBox->Centered());
}

// Only the first non-option argument is considered. If GetGraphicClass does not recognise its
// format, the method returns without opening anything, and later arguments are not tried. With
// AskFirst, a Cancel in ConfirmSaveChanges throws EAbort out of this method before anything is
// opened.
void TLVMainForm::OpenCommandLineFile(const QStringList& Arguments, bool AskFirst) {
    // The first argument after the program's name that is not an option.
    for (int i = 1; i < Arguments.size(); ++i) {
        const QString& argument = Arguments[i];
        if (argument.startsWith("-"))
            continue;
        // Made absolute before the plain string comparison with the preloaded name in UsePreload.
        const std::string name = QFileInfo(argument).absoluteFilePath().toStdString();
        if (!GetGraphicClass(name))
            return;
        if (AskFirst)
            ConfirmSaveChanges();
        UsePreload(name);
        OpenImageFile(name);
        ShowMainWindow();
        return;
    }
}

// The file read in the background since the start serves a single-image open; a
// multi-image file is read as the user decides (all pages or the first).
void TLVMainForm::UsePreload(const std::string& FileName) {
    // The preload is taken out of the services in every case, so it is adopted or cancelled at
    // most once, and later opens never see it.
    std::shared_ptr<TReadAheadSlot> preload = std::move(m_Services.Preload);
    m_Services.Preload = nullptr;
    if (!preload)
        return;
    // Adopted only when exactly this path was preloaded and the file has one page; any other open
    // cancels the background read.
    if (FileName == m_Services.PreloadFileName && ImageScrollBox->FilePageCount(FileName) == 1)
        ImageScrollBox->AdoptReadAhead(std::move(preload), FileName);
    else
        preload->Cancel();
}

// Run every 100 ms by the idle timer. Commands are enabled from three facts: an image is shown,
// the rubber-band handler has a selection, and the clipboard holds an image. Undo also needs a
// non-empty undo copy, and Animated needs more than one frame.
void TLVMainForm::UpdateCommands() {
    const bool image = !ImageScrollBox->Graphic().IsEmpty();
    // A mouse handler of any other type counts as no selection.
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(ImageScrollBox->MouseHandler());
    const bool selection = band && band->HasSelection();
    PasteMenu->setEnabled(m_ClipboardHasImage);
    PasteBtn->setEnabled(m_ClipboardHasImage);
    CopyMenu->setEnabled(image);
    CopyBtn->setEnabled(image);
    for (QAction* a : {CopySelectionMenu, ZoomtoSelectionMenu, CroptoSelectionMenu})
        a->setEnabled(selection);
    PasteIntoSelectionMenu->setEnabled(selection && m_ClipboardHasImage);
    SaveBtn->setEnabled(image);
    for (QAction* a : {SaveMenu,
                       SaveAsMenu,
                       AppendtoTIFFMenu,
                       AppendtoDCXMenu,
                       Rotate90Menu,
                       Rotate180Menu,
                       Rotate270Menu,
                       RotateArbitraryMenu,
                       FlipHorizontalMenu,
                       FlipVerticalMenu,
                       SharpenMenu,
                       SmoothMenu,
                       CropMenu,
                       IncreaseBrightnessMenu,
                       DecreaseBrightnessMenu,
                       IncreaseContrastMenu,
                       DecreaseContrastMenu,
                       GammaMenu,
                       ConvertToGrayMenu,
                       FormatConversionMenu,
                       EdgeDetectionMenu,
                       EmbossMenu,
                       NegativeMenu,
                       ResizeMenu})
        a->setEnabled(image);
    // Disabling a submenu's own action greys its whole entry in the parent menu.
    for (QMenu* m : {RotateMenu, FlipMenu, BrightnessMenu, ContrastMenu})
        m->menuAction()->setEnabled(image);
    UndoMenu->setEnabled(UndoGraphic && !UndoGraphic->IsEmpty());
    AnimatedMenu->setEnabled(ImageScrollBox->FrameCount() > 1);
}

// Asks only when the image is modified and is not from a multi-page file. Yes saves first and No
// goes on. Any other answer, Cancel or Escape, throws EAbort so the caller's open or drop stops
// there.
void TLVMainForm::ConfirmSaveChanges() {
    if (!Modified || !MultiPageFileName.empty())
        return;
    const auto answer = QMessageBox::question(
        this, "Snapvane", "Image is not saved. Save it?",
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        SaveMenuClick();
    else if (answer != QMessageBox::No)
        throw EAbort("");
}

// Order of steps: title, page range and page edit reset, the all-pages question, the load,
// file-name bookkeeping, clearing Modified, reapplying the typed zoom, then the recent-file list.
void TLVMainForm::OpenImageFile(const std::string& FileName) {
    StartTiming("open");
    setWindowTitle(QString::fromStdString(FileName));
    BeginBusyCursor();
    // The destructor restores the cursor on every exit, including when LoadPage or a later step
    // throws.
    struct TEndBusy {
        ~TEndBusy() { EndBusyCursor(); }
    } endBusy;
    const int count = ImageScrollBox->FilePageCount(FileName);
    PageUpDown->SetRange(1, count);
    // Written through SetPageEditText so the reset does not run PageEditChange.
    SetPageEditText("1");
    bool all = false;
    if (count >= 2) {
        const QString question = QString("The file contains %1 images.\r"
                                         "Note that for animations, all images\r"
                                         "must be loaded in memory.\r"
                                         "Load all images in memory?\r")
                                     .arg(count);
        all = QMessageBox::question(this, "Snapvane", question,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    // Page 0 asks for all pages and page 1 for the first only; a one-page file always loads page
    // 1.
    ImageScrollBox->LoadPage(FileName, all ? 0 : 1);
    // One-page files go in ImageFileName, multi-page files in MultiPageFileName. PageEditChange
    // needs MultiPageFileName, and it also keeps ConfirmSaveChanges from asking.
    if (count == 1) {
        ImageFileName = FileName;
        MultiPageFileName.clear();
    } else {
        ImageFileName.clear();
        MultiPageFileName = FileName;
    }
    Modified = false;
    // The zoom typed in the edit applies to the new image too.
    ZoomEditChange();
    AddRecentFile(FileName);
}

// At 100 or more the bar hides; below that it takes the value and shows itself if hidden. For
// example, 40 shows a 40% bar and 100 hides it.
void TLVMainForm::ReportProgress(TObject*, uint8_t PercentProgress) {
    if (PercentProgress >= 100) {
        ProgressBar->hide();
        return;
    }
    ProgressBar->setValue(PercentProgress);
    if (ProgressBar->isHidden())
        ProgressBar->show();
}

void TLVMainForm::SetZoomEditText(const QString& Text) {
    // The flag is reset in a destructor, so the edit is re-attached on every exit from setText.
    m_ZoomEditAttached = false;
    struct TReattach {
        bool& Flag;
        ~TReattach() { Flag = true; }
    } reattach{m_ZoomEditAttached};
    ZoomEdit->setText(Text);
}

// Written by the program, not typed: no page is loaded for it.
void TLVMainForm::SetPageEditText(const QString& Text) {
    m_PageEditAttached = false;
    struct TReattach {
        bool& Flag;
        ~TReattach() { Flag = true; }
    } reattach{m_PageEditAttached};
    PageEdit->setText(Text);
}

// Halves go to the even neighbour: 33.5 shows 34, 32.5 shows 32.
void TLVMainForm::ImageScrollBoxZoomChange(float Zoom) {
    // Written through SetZoomEditText so the new text does not run ZoomEditChange and set the zoom
    // again from its rounded value.
    SetZoomEditText(QString::number(static_cast<long long>(std::nearbyint(double(Zoom)))));
    LogToolbar(*this);
}

void TLVMainForm::ImageScrollBoxRedraw(TDibGraphic& Graphic) {
    // Shows the width and height of the graphic just redrawn.
    XLbl->setText(QString::number(Graphic.Width()));
    YLbl->setText(QString::number(Graphic.Height()));
    LogToolbar(*this);
}

void TLVMainForm::ImageScrollBoxBeforeSave(TDibGraphic& Graphic) {
    // Only a TIFF graphic gets a compression, chosen from its image format; other graphics are
    // left unchanged.
    auto* tiff = dynamic_cast<TTiffGraphic*>(&Graphic);
    if (!tiff)
        return;
    tiff->SetCompression(TiffCompressionForFormat(tiff->ImageFormat()));
}

// Text that is not an integer, including an empty edit, zooms to 100%. No range check is made
// here.
void TLVMainForm::ZoomEditChange() {
    bool ok = false;
    const int zoom = ZoomEdit->text().toInt(&ok);
    ImageScrollBox->SetZoomPercent(ok ? zoom : 100);
    LogToolbar(*this);
}

// Acts only for multi-page files. Commas and spaces are removed first, so "1,024" reads as 1024,
// and any other non-integer text throws. Pages outside 1 to the up-down's Max are ignored. When
// more than one frame is loaded the frame is switched; otherwise the page is read from the file.
void TLVMainForm::PageEditChange() {
    if (MultiPageFileName.empty())
        return;
    QString text = PageEdit->text();
    text.remove(',').remove(' ');
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok)
        throw Exception(Format("'%s' is not a valid integer value", text.toUtf8().constData()));
    if (page < 1 || page > PageUpDown->Max())
        return;
    if (ImageScrollBox->FrameCount() < 2)
        ImageScrollBox->LoadPage(MultiPageFileName, page);
    else
        ImageScrollBox->ShowFrame(page);
}

// Arms timing only when the timing category's info level is on, so the paint callback stays silent
// otherwise.
void TLVMainForm::StartTiming(const QString& Label) {
    if (lcTiming().isInfoEnabled()) {
        m_TimingLabel = Label;
        m_Timing.start();
    }
}

// The shown image is copied into UndoGraphic first, and the transform then writes from that copy
// back into the shown image. The one copy both feeds the transform and serves Undo. Progress goes
// to the strip's bar, and the image is marked modified and redrawn.
void TLVMainForm::ApplyImageTransform(TImageTransform& Transform) {
    StartTiming("transform");
    TDibGraphic& image = ImageScrollBox->Graphic();
    UndoGraphic->Assign(&image);
    Transform.OnProgress = [this](TObject* Sender, uint8_t Percent) {
        ReportProgress(Sender, Percent);
    };
    Transform.ApplyOnDest(*UndoGraphic, image);
    Modified = true;
    ImageScrollBox->Redraw(true);
}

// Files dropped on the window open as File > Open does; Ctrl with the wheel zooms
// around the pointer.
bool TLVMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Only Ctrl+wheel over the viewport is taken here. Returning true keeps the view from
    // scrolling; every other event goes to the base class.
    if (Watched == ImageScrollBox->viewport() && Event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            RunCommand([this, wheel] { WheelZoom(*wheel); });
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// Keeps the source pixel under the pointer in place. For example, at zoom 100 with the pointer at
// x 50 and scroll 150, the source x is 200. A wheel-up gives zoom 125, and the new scroll is
// 200*125/100-50 = 200.
void TLVMainForm::WheelZoom(const QWheelEvent& Event) {
    if (ImageScrollBox->Graphic().IsEmpty() || Event.angleDelta().y() == 0)
        return;
    const QPointF at = Event.position();
    const float z0 = ImageScrollBox->ZoomPercent();
    // The display pixel under the pointer, in source pixels.
    const double sx = (at.x() + ImageScrollBox->HorzScrollPosition()) * 100.0 / z0;
    const double sy = (at.y() + ImageScrollBox->VertScrollPosition()) * 100.0 / z0;
    const double factor = Event.angleDelta().y() > 0 ? 1.25 : 0.8;
    // Each notch multiplies by 1.25 or 0.8, rounds, and clamps to the up-down's 5 to 999. For
    // example, 100 goes to 125 and then 156, while 900 goes to 999.
    const double zoom = std::clamp(std::round(z0 * factor), 5.0, 999.0);
    ImageScrollBox->SetZoomPercent(zoom);
    // The zoom is read back from the view, not taken from the request, before the scroll positions
    // are computed.
    const float z = ImageScrollBox->ZoomPercent();
    ImageScrollBox->SetHorzScrollPosition(int(sx * z / 100 - at.x()));
    ImageScrollBox->SetVertScrollPosition(int(sy * z / 100 - at.y()));
}

// Only drags that carry URLs are accepted.
void TLVMainForm::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TLVMainForm::dropEvent(QDropEvent* Event) {
    const QList<QUrl> urls = Event->mimeData()->urls();
    // Only the first URL is used, and only when it is a local file; any other drop is ignored and
    // not accepted.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const std::string name = urls.first().toLocalFile().toStdString();
    Event->acceptProposedAction();
    // Unlike the command-line open, a drop never adopts the preload. A Cancel in
    // ConfirmSaveChanges throws EAbort here, after the drop has already been accepted.
    RunCommand([this, name] {
        ConfirmSaveChanges();
        OpenImageFile(name);
    });
}
