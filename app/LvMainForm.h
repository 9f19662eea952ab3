#pragma once

#include "app/ZavAutoRun.h"
#include "capture/PrinterMetrics.h"
#include "imaging/Types.h"
#include "movie/ZavScrMovie.h"
#include "scan/Scanner.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSystemTrayIcon>

#include <memory>
#include <string>

class QAction;
class QImage;
class QDragEnterEvent;
class QDropEvent;
class QWheelEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class QWidget;
class TDibGraphic;
class TImageScrollBox;
class TImageTransform;
class TUpDown;
class TReadAheadSlot;
class TRecentFiles;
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
    // The file of the command line, already being read while the window is built.
    std::shared_ptr<TReadAheadSlot> Preload = nullptr;
    std::string PreloadFileName = {};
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

    // ---- the viewer: toolbar strip and image view
    QWidget* TopPanel;
    QToolButton* OpenBtn;
    QToolButton* SaveBtn;
    QToolButton* PrintBtn;
    QToolButton* ScanBtn;
    QToolButton* CopyBtn;
    QToolButton* PasteBtn;
    QLabel* ZoomLbl;
    TUpDown* ZoomUpDown;
    QLineEdit* ZoomEdit;
    QLabel* PageLbl;
    TUpDown* PageUpDown;
    QLineEdit* PageEdit;
    QLabel* XLbl;
    QLabel* ByLbl;
    QLabel* YLbl;
    QProgressBar* ProgressBar;
    TImageScrollBox* ImageScrollBox;

    // ---- the main menu
    QMenu* File1;
    QAction* OpenMenu;
    QAction* SaveMenu;
    QAction* SaveAsMenu;
    QAction* AppendtoTIFFMenu;
    QAction* AppendtoDCXMenu;
    QAction* PrintMenu;
    QAction* PrintSetupMenu;
    QAction* ScanMenu;
    QAction* SelectScannerMenu;
    QMenu* RecentFilesMenu;
    QAction* ExitMenu;
    QMenu* Edit1;
    QAction* UndoMenu;
    QAction* CopyMenu;
    QAction* PasteMenu;
    QAction* CopySelectionMenu;
    QAction* PasteIntoSelectionMenu;
    QAction* CroptoSelectionMenu;
    QAction* ZoomtoSelectionMenu;
    QMenu* View1;
    QAction* AntiAliasedMenu;
    QAction* CenteredMenu;
    QMenu* MouseModeMenu;
    QAction* DragMenu;
    QAction* QuickSelectMenu;
    QAction* AnnotateMenu;
    QAction* SelectMenu;
    QAction* ActualSizeMenu;
    QAction* FullPageMenu;
    QAction* FitWidthMenu;
    QAction* FitHeightMenu;
    QAction* AnimatedMenu;
    QMenu* Image1;
    QMenu* RotateMenu;
    QAction* Rotate90Menu;
    QAction* Rotate180Menu;
    QAction* Rotate270Menu;
    QAction* RotateArbitraryMenu;
    QMenu* FlipMenu;
    QAction* FlipHorizontalMenu;
    QAction* FlipVerticalMenu;
    QAction* NegativeMenu;
    QAction* CropMenu;
    QAction* SharpenMenu;
    QAction* SmoothMenu;
    QMenu* BrightnessMenu;
    QAction* IncreaseBrightnessMenu;
    QAction* DecreaseBrightnessMenu;
    QMenu* ContrastMenu;
    QAction* IncreaseContrastMenu;
    QAction* DecreaseContrastMenu;
    QAction* EdgeDetectionMenu;
    QAction* EmbossMenu;
    QAction* GammaMenu;
    QAction* ConvertToGrayMenu;
    QAction* FormatConversionMenu;
    QAction* ResizeMenu;
    QMenu* Annotate1;
    QAction* AddNote1;
    QAction* AddRectangle1;
    QAction* AddLine1;
    QAction* AddText1;
    QAction* AddImage1;
    QAction* MakeAnnotationsPermanate1;

    // ---- viewer state
    bool Modified = false;
    std::string ImageFileName;     // the file Save writes to
    std::string MultiPageFileName; // the file whose pages the page edit browses
    std::unique_ptr<TDibGraphic> UndoGraphic;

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

    // ---- tray capture commands
    void CaptureScreen1Click();
    void CaptureWindow1Click();

    // ---- viewer procedures
    // Enables the commands from the viewer's state; run whenever the event queue
    // empties.
    void UpdateCommands();
    // Asks "Image is not saved. Save it?" when needed; Cancel raises the silent abort.
    void ConfirmSaveChanges();
    void OpenImageFile(const std::string& FileName);
    void ReportProgress(TObject* Sender, uint8_t PercentProgress);
    void ImageScrollBoxZoomChange(float Zoom);
    void ImageScrollBoxBeforeSave(TDibGraphic& Graphic);
    void ImageScrollBoxRedraw(TDibGraphic& Graphic);
    // A file named on the command line of this or of a later start.
    // AskFirst: the question about unsaved changes comes first (a later start).
    void OpenCommandLineFile(const QStringList& Arguments, bool AskFirst = false);
    // Applies a transform with the undo copy: Source is the copy, Dest the displayed
    // image; then Modified and a redraw.
    void ApplyImageTransform(TImageTransform& Transform);

    // ---- File and Edit commands
    void OpenMenuClick();
    void SaveMenuClick();
    void SaveAsMenuClick();
    void AppendtoTIFFMenuClick();
    void AppendtoDCXMenuClick();
    void ExitMenuClick();
    void UndoMenuClick();
    void CopyMenuClick();
    void PasteMenuClick();
    void CopySelectionMenuClick();
    void PasteIntoSelectionMenuClick();
    void CroptoSelectionMenuClick();
    void ZoomtoSelectionMenuClick();
    void ZoomEditChange();
    void PageEditChange();
    // Shows Page in the page edit without loading it.
    void ShowPageNumber(int Page);
    // The recent-files list of the File menu (kept in the settings file).
    void AddRecentFile(const std::string& FileName);
    void RecentFileClick(const std::string& FileName);
    void RebuildRecentFilesMenu();

    // ---- View, Image and Annotate commands
    void AntiAliasedMenuClick();
    void CenteredMenuClick();
    void DragMenuClick();
    void QuickSelectMenuClick();
    void AnnotateMenuClick();
    void SelectMenuClick();
    void ActualSizeMenuClick();
    void FullPageMenuClick();
    void FitWidthMenuClick();
    void FitHeightMenuClick();
    void AnimatedMenuClick();
    void Rotate90MenuClick();
    void Rotate180MenuClick();
    void Rotate270MenuClick();
    void RotateArbitraryMenuClick();
    void FlipHorizontalMenuClick();
    void FlipVerticalMenuClick();
    void NegativeMenuClick();
    void CropMenuClick();
    void SharpenMenuClick();
    void SmoothMenuClick();
    void IncreassBrightnessMenuClick();
    void DecreaseBrightnessMenuClick();
    void IncreaseContrastMenuClick();
    void DecreaseContrastMenuClick();
    void EdgeDetectionMenuClick();
    void EmbossMenuClick();
    void GammaMenuClick();
    void ConvertToGrayMenuClick();
    void FormatConversionMenuClick();
    void ResizeMenuClick();
    void AddNote1Click();
    void AddRectangle1Click();
    void AddLine1Click();
    void AddText1Click();
    void AddImage1Click();
    void MakeAnnotationsPermanate1Click();

    // ---- scanning (MainFormScan.cpp)
    // The window's one scanner, for its whole life.
    std::unique_ptr<TScanner> Scanner = std::make_unique<TScanner>();
    void ScanMenuClick();
    void SelectScannerMenuClick();
    // The page handler of Scan: Page is the scanner's packed DIB, Scan the command's
    // scan record.
    void ScanPageReceived(void* Page, int XDpi, int YDpi, void* Scan);

    // ---- printing (MainFormPrint.cpp)
    QAction* PrintScreenOptions1 = nullptr;
    // Adds "Print Screen Options ..." to the tray menu after "&Print Screen" and
    // connects both.
    void ConnectPrintCommands();
    void PrintMenuClick();
    void PrintSetupMenuClick();
    // Grabs the screen into the viewer and prints it on the current printer with the
    // stored Print Screen options; no window opens.
    void PrintScreen();
    void PrintScreenOptions1Click();
    // The stored Print Screen mode, width and height (inches).
    TPrintSizeMode PrintScreenMode(double& Width, double& Height) const;

protected:
    void closeEvent(QCloseEvent* Event) override;

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void BuildTray();
    void BuildMenus();
    void BuildFileEditMenus();
    void BuildViewImageMenus();
    void BuildViewer();
    void PrepareViewer();
    void ConnectViewerCommands();
    void SetZoomEditText(const QString& Text);
    void SetPageEditText(const QString& Text);
    void ShowCapture(const QImage& Capture);
    void KeepForUndo();
    void WheelZoom(const QWheelEvent& Event);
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
    bool m_ZoomEditAttached = true;
    bool m_PageEditAttached = true;
    QTimer* m_IdleTimer = nullptr;
    bool m_ClipboardHasImage = false;
    std::unique_ptr<TRecentFiles> m_RecentFiles;
    void StoreWindowSize();
    void RestoreWindowSize();
    void StartTiming(const QString& Label);
    void UsePreload(const std::string& FileName);
    QElapsedTimer m_Timing;
    QString m_TimingLabel;
};
