// The tray icon, its menu and the commands behind the menu's own entries.
#include "app/AppHotKey.h"
#include "app/AppIcon.h"
#include "app/Application.h"
#include "app/HotKeyDlg.h"
#include "app/LvMainForm.h"
#include "app/Settings.h"

#include "capture/GrabScreen.h"
#include "viewer/ImageScrollBox.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

Q_LOGGING_CATEGORY(lcHotKeys, "snapvane.hotkeys", QtWarningMsg)

namespace {

// What a notification-area tip holds at most.
constexpr int kMaxTipLength = 127;

QAction* AddEntry(QMenu* Menu, const QString& Caption, const QString& Hint) {
    QAction* action = Menu->addAction(Caption);
    if (!Hint.isEmpty()) {
        action->setStatusTip(Hint);
        action->setToolTip(Hint);
    }
    return action;
}

} // namespace

void TLVMainForm::BuildTray() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->setToolTipsVisible(true);
    CaptureScreen1 = AddEntry(PopupMenu1, "Capture &Screen", "Capture screen with print options");
    CaptureWindow1 =
        AddEntry(PopupMenu1, "Capture &Window", "Capture Window or Control with print options");
    PrintScreen1 = AddEntry(PopupMenu1, "&Print Screen", "Print screen directly to printer");
    PopupMenu1->setDefaultAction(PrintScreen1);
    RemoveAutoRun1 = AddEntry(PopupMenu1, "&Disable AutoRun", QString());
    Movie1 = PopupMenu1->addMenu("&Movie");
    Capture1 = Movie1->addAction("&Capture Desktop");
    CaptureWindow2 = Movie1->addAction("Capture &Window");
    Play1 = Movie1->addAction("&Play");
    MakeFLASH1 = Movie1->addAction("&Make FLASH");
    MakeFLASH1->setVisible(false);
    Hotkeys1 = AddEntry(PopupMenu1, "&Hotkeys", QString());
    About1 = AddEntry(PopupMenu1, "&About", "About Snapvane");
    PopupMenu1->addSeparator();
    Exit1 = AddEntry(PopupMenu1, "E&xit", "Shutdown program");

    connect(CaptureScreen1, &QAction::triggered, this, Guarded([this] { CaptureScreen1Click(); }));
    connect(CaptureWindow1, &QAction::triggered, this, Guarded([this] { CaptureWindow1Click(); }));
    connect(RemoveAutoRun1, &QAction::triggered, this, Guarded([this] { RemoveAutoRun1Click(); }));
    connect(Capture1, &QAction::triggered, this, Guarded([this] { Capture1Click(); }));
    connect(CaptureWindow2, &QAction::triggered, this, Guarded([this] { CaptureWindow2Click(); }));
    connect(Play1, &QAction::triggered, this, Guarded([this] { Play1Click(); }));
    connect(MakeFLASH1, &QAction::triggered, this, Guarded([this] { MakeFLASH1Click(); }));
    connect(Hotkeys1, &QAction::triggered, this, Guarded([this] { Hotkeys1Click(); }));
    connect(About1, &QAction::triggered, this, Guarded([this] { AboutMenuClick(); }));
    connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
    ConnectPrintCommands();

    JvTrayIcon1 = new QSystemTrayIcon(AppIcon(), this);
    JvTrayIcon1->setContextMenu(PopupMenu1);
    connect(JvTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason Reason) {
                RunCommand([this, Reason] { TrayActivated(Reason); });
            });
    JvTrayIcon1->show();
}

void TLVMainForm::BuildMenus() {
    BuildFileEditMenus();
    BuildViewImageMenus();
    Help1 = menuBar()->addMenu("&Help");
    ReportBug1 = Help1->addAction("Report &Bug");
    FeatureRequest1 = Help1->addAction("&Feature Request");
    CheckforUpdates1 = Help1->addAction("Check for &Updates");
    CheckforUpdates1->setVisible(false);
    AboutMenu = Help1->addAction("&About ...");
    connect(ReportBug1, &QAction::triggered, this, Guarded([this] { ReportBug1Click(); }));
    connect(FeatureRequest1, &QAction::triggered, this,
            Guarded([this] { FeatureRequest1Click(); }));
    connect(CheckforUpdates1, &QAction::triggered, this,
            Guarded([this] { CheckforUpdates1Click(); }));
    connect(AboutMenu, &QAction::triggered, this, Guarded([this] { AboutMenuClick(); }));
}

void TLVMainForm::TrayActivated(QSystemTrayIcon::ActivationReason Reason) {
    // No double-click handler of its own: the menu's default entry runs.
    if (Reason == QSystemTrayIcon::DoubleClick) {
        if (QAction* entry = PopupMenu1->defaultAction(); entry && entry->isEnabled())
            entry->trigger();
    }
}

QString TLVMainForm::TrayTip() const {
    return ("Press " + PrintScreenKeys + " or Double Click icon to print screen.")
        .left(kMaxTipLength);
}

// Tray hosts show the tip by themselves and report no pointer moves over the icon,
// so the tip is set whenever its text changes rather than on a move.
void TLVMainForm::JvTrayIcon1MouseMove() {
    JvTrayIcon1->setToolTip(TrayTip());
}

void TLVMainForm::PrintScreenHotKeyHotKey() {
    qCInfo(lcHotKeys) << "print-screen hot key";
    if (PrintScreen1->isEnabled())
        PrintScreen1->trigger();
}

void TLVMainForm::RemoveAutoRun1Click() {
    if (RemoveAutoRun1->text() != "Enable AutoRun") {
        RemoveAutoRun1->setText("Enable AutoRun");
        ZAVAutoRun1.SetAction(acDelete);
        ZAVAutoRun1.SetActive(true);
        m_Settings->WriteString(settings::kAutoRun, settings::kStatus, "0");
    } else {
        RemoveAutoRun1->setText("Disable AutoRun");
        ZAVAutoRun1.SetAction(acAdd);
        ZAVAutoRun1.SetActive(true);
        m_Settings->WriteString(settings::kAutoRun, settings::kStatus, "1");
    }
}

void TLVMainForm::Hotkeys1Click() {
    HotKeyDlg()->show();
    HotKeyDlg()->raise();
    HotKeyDlg()->activateWindow();
}

namespace {

// The tray menu goes away and the windows behind it repaint before the grab.
void LetTheScreenSettle(int Milliseconds) {
    QCoreApplication::processEvents();
    QThread::msleep(Milliseconds);
    QCoreApplication::processEvents();
}

} // namespace

// A capture replaces the displayed image; the zoom goes 100, 99, 100 so that the view
// is redrawn and the zoom edit shows 100 even when the zoom was 100 before.
void TLVMainForm::ShowCapture(const QImage& Capture) {
    TDibGraphic& image = ImageScrollBox->Graphic();
    if (!Capture.isNull())
        image.LoadFromBitmapHandle(Capture);
    for (double zoom : {100.0, 99.0, 100.0})
        ImageScrollBox->SetZoomPercent(zoom);
    if (image.IsEmpty())
        ImageScrollBox->Redraw(true);
}

// A capture takes the displayed image's place; what was shown (perhaps with edits
// not saved) stays in the undo copy, so Edit > Undo brings it back.
void TLVMainForm::KeepForUndo() {
    const TDibGraphic& image = ImageScrollBox->Graphic();
    if (!image.IsEmpty())
        UndoGraphic->Assign(&image);
}

void TLVMainForm::CaptureScreen1Click() {
    LetTheScreenSettle(1000);
    KeepForUndo();
    ImageScrollBox->Graphic().FreeImage();
    ShowCapture(GrabScreen(Screen()));
    ShowMainWindow();
}

void TLVMainForm::CaptureWindow1Click() {
    LetTheScreenSettle(1000);
    KeepForUndo();
    ImageScrollBox->Graphic().FreeImage();
    WindowCaptured = true;
    PickWindow(Screen());
    ShowCapture(GrabScreenRect(Screen(), PickedRect));
    ShowMainWindow();
}
