#pragma once

#include "app/ZavAutoRun.h"
#include "movie/ZavScrMovie.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QTimer;
class TAppHotKey;
class THotKeyDlg;
class THotKeyHub;
class TForm1;
class TSettings;
class Tfilesaveform;

namespace platform {
class IAutoRun;
class IHotKeys;
class IScreen;
} // namespace platform

// Set by a window capture and by the movie window pick; read by the viewer's Print.
extern bool WindowCaptured;

// What the main window works with, built once at start (tests bring their own).
struct TMainFormServices {
    platform::IHotKeys& HotKeys;
    platform::IAutoRun& AutoRun;
    platform::IScreen& Screen;
    std::string AppDataFolder; // without a trailing separator
    QString ProgramPath;       // full path of the running program
    TRecorderApi Recorder = TRecorderApi::Library();
};

// The main window. It stays hidden while the program sits in the tray, owns the tray
// icon and its menu, both hot keys and the autorun entry, and reads the settings
// file once at start. Closing it only hides it; Exit ends the program.
class TLVMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TLVMainForm(TMainFormServices Services, QWidget* Parent = nullptr);
    ~TLVMainForm() override;

    // Program entry step 3: the forms that live for the whole run, hidden.
    void CreateForms();

    // ---- components
    QSystemTrayIcon* JvTrayIcon1;
    QMenu* PopupMenu1;
    QAction* CaptureScreen1;
    QAction* CaptureWindow1;
    QAction* PrintScreen1;
    QAction* RemoveAutoRun1;
    QMenu* Movie1;
    QAction* Capture1;
    QAction* CaptureWindow2;
    QAction* Play1;
    QAction* MakeFLASH1;
    QAction* Hotkeys1;
    QAction* About1;
    QAction* Exit1;
    QMenu* Help1;
    QAction* ReportBug1;
    QAction* FeatureRequest1;
    QAction* CheckforUpdates1;
    QAction* AboutMenu;
    TAppHotKey* GlobalHotKey;
    TAppHotKey* PrintScreenHotKey;
    QTimer* t2;
    ZAVAutoRun ZAVAutoRun1;

    // ---- shell state
    QString CaptureKeys;
    QString PrintScreenKeys;

    Tfilesaveform* filesaveform() const { return m_FileSaveForm.get(); }
    THotKeyDlg* HotKeyDlg() const { return m_HotKeyDlg.get(); }
    TForm1* Form1() const { return m_Form1.get(); }
    const TSettings& Settings() const { return *m_Settings; }
    platform::IScreen& Screen() { return m_Services.Screen; }
    QString ProgramFolder() const; // with a trailing separator

    void ShowMainWindow();

    // ---- handlers
    void FormCreate();
    void JvTrayIcon1MouseMove();
    void PrintScreenHotKeyHotKey();
    void RemoveAutoRun1Click();
    void Hotkeys1Click();
    void AboutMenuClick();
    void ReportBug1Click();
    void FeatureRequest1Click();
    void CheckforUpdates1Click();
    void Exit1Click();
    void Capture1Click();
    void CaptureWindow2Click();
    void Play1Click();
    void MakeFLASH1Click();
    void GlobalHotKeyHotKey();
    void t2Timer();

    // The tray tip for the current print-screen keys.
    QString TrayTip() const;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildTray();
    void BuildMenus();
    void UpdateCheckerSwap();
    void TrayActivated(QSystemTrayIcon::ActivationReason Reason);
    void OpenWithShell(const QString& Target);

    TMainFormServices m_Services;
    std::unique_ptr<TSettings> m_Settings;
    THotKeyHub* m_HotKeyHub;
    std::unique_ptr<Tfilesaveform> m_FileSaveForm;
    std::unique_ptr<THotKeyDlg> m_HotKeyDlg;
    std::unique_ptr<TForm1> m_Form1;
    bool m_Stopping = false;
};
