/*
 * Builds the main window and wires its autorun entry, viewer, menus, tray and two global hot keys,
 * which start on the built-in key texts. FormCreate then reads the settings file, or seeds it on
 * first run, and swaps in the stored hot-key texts. CreateForms builds the long-lived hidden forms
 * and must follow construction, since it reads GlobalHotKey and ProgramFolder. Closing only hides
 * the window and stores its size; Exit1Click ends the event loop.
 */
#include "app/LvMainForm.h"

#include "app/AppHotKey.h"
#include "app/AppIcon.h"
#include "app/Application.h"
#include "app/HotKeyDlg.h"
#include "app/HotKeyText.h"
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "imaging/DibGraphic.h"
#include "movie/FileSaveForm.h"
#include "movie/MovieCaptureForm.h"
#include "movie/ZavScrMovie.h"
#include "platform/CommandGuard.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>

// Reset to false by FormCreate at every start.
bool WindowCaptured = false;

// Members initialize in declaration order. ZAVAutoRun1 reads Services before m_Services moves from
// it, m_Settings reads the moved-in AppDataFolder, and m_RecentFiles needs m_Settings built.
TLVMainForm::TLVMainForm(TMainFormServices Services, QWidget* Parent)
    : QMainWindow(Parent), ZAVAutoRun1(Services.AutoRun, Services.ProgramPath.toStdString()),
      m_Services(std::move(Services)),
      m_Settings(std::make_unique<TSettings>(m_Services.AppDataFolder)),
      m_RecentFiles(std::make_unique<TRecentFiles>(*m_Settings)) {
    setWindowTitle("Snapvane");
    setWindowIcon(AppIcon());
    resize(540, 583);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The autorun entry is only configured here; it is first acted on in FormCreate when no
    // settings file exists yet.
    ZAVAutoRun1.SetRegistryLocation(rlCurrentUser);
    ZAVAutoRun1.SetRun(ruRun);
    ZAVAutoRun1.SetAction(acAdd);
    ZAVAutoRun1.SetApplicationName("Snapvane");
    ZAVAutoRun1.SetKeyValue("Snapvane");
    ZAVAutoRun1.SetAppSelf(true);

    BuildViewer();
    BuildMenus();
    BuildTray();

    // The hub must exist before the hot keys, which are built against it, and both hot keys are
    // active before FormCreate runs.
    m_HotKeyHub = new THotKeyHub(m_Services.HotKeys, this);
    GlobalHotKey =
        new TAppHotKey(*m_HotKeyHub, TextToShortCut(settings::kDefaultCaptureKeys), this);
    PrintScreenHotKey =
        new TAppHotKey(*m_HotKeyHub, TextToShortCut(settings::kDefaultPrintScreenKeys), this);
    GlobalHotKey->SetActive(true);
    PrintScreenHotKey->SetActive(true);
    connect(GlobalHotKey, &TAppHotKey::HotKeyPressed, this,
            Guarded([this] { GlobalHotKeyHotKey(); }));
    connect(PrintScreenHotKey, &TAppHotKey::HotKeyPressed, this,
            Guarded([this] { PrintScreenHotKeyHotKey(); }));

    // A one-second interval; the timer is not started here.
    t2 = new QTimer(this);
    t2->setInterval(1000);
    connect(t2, &QTimer::timeout, this, Guarded([this] { t2Timer(); }));

    // Anything FormCreate raises is shown, and the program starts all the same with
    // the built-in hot keys.
    RunCommand([this] { FormCreate(); });
}

TLVMainForm::~TLVMainForm() {
    // The hot keys give their combinations back through the hub, so they go first.
    delete GlobalHotKey;
    delete PrintScreenHotKey;
}

void TLVMainForm::CreateForms() {
    m_FileSaveForm = std::make_unique<Tfilesaveform>();
    m_HotKeyDlg = std::make_unique<THotKeyDlg>(*this);
    // The caption callback reads GlobalHotKey each time it is called, so it follows later
    // SetHotKey changes rather than the key at creation.
    m_Form1 = std::make_unique<TForm1>(
        [this] { return QString::fromStdString(ShortCutToText(GlobalHotKey->HotKey())); }, nullptr,
        m_Services.Recorder);
    m_Form1->ProgramFolder = ProgramFolder();
    m_Form1->ZAV_SCRMOVIEX1->SetCaptionWindow(this);
}

QString TLVMainForm::ProgramFolder() const {
    // Always ends in "/"; a ProgramPath of "/opt/app/snap" gives "/opt/app/".
    return QFileInfo(m_Services.ProgramPath).absolutePath() + "/";
}

void TLVMainForm::FormCreate() {
    // The checker hand-over runs before anything reads settings, so it happens even when the
    // settings part later throws.
    UpdateCheckerSwap();
    WindowCaptured = false;
    PrepareViewer();

    m_Settings->EnsureFolder();
    // With a settings file, only a status of exactly "1" or "0" changes the AutoRun caption; any
    // other value leaves it as built.
    if (m_Settings->Exists()) {
        const std::string status =
            m_Settings->ReadString(settings::kAutoRun, settings::kStatus, "");
        if (status == "1")
            RemoveAutoRun1->setText("Disable AutoRun");
        else if (status == "0")
            RemoveAutoRun1->setText("Enable AutoRun");
    } else {
        // First run: the autorun entry is added, and both default key texts and status "1" are
        // written so that the reads below find them.
        ZAVAutoRun1.SetAction(acAdd);
        ZAVAutoRun1.SetActive(true);
        m_Settings->WriteString(settings::kCaptureSettings, settings::kCaptureKeys,
                                settings::kDefaultCaptureKeys);
        m_Settings->WriteString(settings::kCaptureSettings, settings::kPrintScreenKeys,
                                settings::kDefaultPrintScreenKeys);
        m_Settings->WriteString(settings::kAutoRun, settings::kStatus, "1");
    }

    CaptureKeys.clear();
    // The defaults also cover a file that exists but lacks the keys.
    CaptureKeys = QString::fromStdString(m_Settings->ReadString(
        settings::kCaptureSettings, settings::kCaptureKeys, settings::kDefaultCaptureKeys));
    PrintScreenKeys = QString::fromStdString(m_Settings->ReadString(
        settings::kCaptureSettings, settings::kPrintScreenKeys, settings::kDefaultPrintScreenKeys));

    // A stored text that names no key yields 0 from TextToShortCut, and that value is set as it
    // stands.
    GlobalHotKey->SetHotKey(TextToShortCut(CaptureKeys.toStdString()));
    PrintScreenHotKey->SetHotKey(TextToShortCut(PrintScreenKeys.toStdString()));
    GlobalHotKey->SetActive(true);
    PrintScreenHotKey->SetActive(true);
    JvTrayIcon1MouseMove();
    // Runs after the settings folder and file are ensured, so the saved viewer size is readable.
    RestoreWindowSize();
    RebuildRecentFilesMenu();
}

// The viewer window keeps its size from one run to the next ([Viewer] Width and
// Height), written when it is hidden.
void TLVMainForm::StoreWindowSize() {
    // Maximized and full-screen sizes are skipped, so the stored size stays a normal one.
    if (isMaximized() || isFullScreen())
        return;
    try {
        // Each value is written only when it differs from what is stored, and a settings error is
        // swallowed so that hiding still goes ahead.
        if (m_Settings->ReadString("Viewer", "Width", "") != std::to_string(width()))
            m_Settings->WriteString("Viewer", "Width", std::to_string(width()));
        if (m_Settings->ReadString("Viewer", "Height", "") != std::to_string(height()))
            m_Settings->WriteString("Viewer", "Height", std::to_string(height()));
    } catch (const std::exception&) {
    }
}

void TLVMainForm::RestoreWindowSize() {
    // A missing value reads as "", which toInt turns into 0, so the range check fails and the
    // constructor's 540 x 583 stays.
    const int w = QString::fromStdString(m_Settings->ReadString("Viewer", "Width", "")).toInt();
    const int h = QString::fromStdString(m_Settings->ReadString("Viewer", "Height", "")).toInt();
    // "1024" and "768" pass and resize the window; "120" wide fails the 200 minimum and is
    // ignored.
    if (w >= 200 && h >= 150 && w <= 16384 && h <= 16384)
        resize(w, h);
}

void TLVMainForm::UpdateCheckerSwap() {
    const QString folder = ProgramFolder();
    const QString handOver = folder + "_ZAVCHECKER.EXE";
    if (!QFile::exists(handOver))
        return;
    const QString checker = folder + "ZAVCHECKER.EXE";
    // The hand-over goes only once the new checker is in place; a failed copy keeps
    // it for the next start.
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing.
    std::filesystem::copy_file(handOver.toStdString(), checker.toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (!error)
        QFile::remove(handOver);
}

void TLVMainForm::ShowMainWindow() {
    // Ends maximized; showNormal and show come first so a minimized or hidden window is brought
    // back before it is maximized.
    showNormal();
    show();
    showMaximized();
}

// Closing hides the window, after the question about unsaved changes; Cancel keeps
// it open.
void TLVMainForm::closeEvent(QCloseEvent* Event) {
    // Ignoring the event keeps Qt from closing the window. ConfirmSaveChanges' Cancel abort ends
    // the command before the size is stored and the window hidden.
    Event->ignore();
    RunCommand([this] {
        ConfirmSaveChanges();
        StoreWindowSize();
        hide();
    });
}

void TLVMainForm::Exit1Click() {
    // Leaves the event loop directly, without going through closeEvent or its save question.
    QCoreApplication::exit(0);
}

void TLVMainForm::OpenWithShell(const QString& Target) {
    // Whether anything opens is up to the desktop; a failure is not reported.
    QDesktopServices::openUrl(QUrl(Target, QUrl::TolerantMode));
}
