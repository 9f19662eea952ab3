// The main window's start-up, settings file, hot keys, autorun toggle, hot-key dialog
// and tray menu, against a private settings folder and private autostart folders.
#include "FakeServices.h"
#include "TestFolder.h"
#include "app/AppHotKey.h"
#include "app/Application.h"
#include "app/HotKeyDlg.h"
#include "app/LvMainForm.h"
#include "app/Settings.h"
#include "platform/AutoRun.h"

#include "movie/FileSaveForm.h"
#include "movie/MovieCaptureForm.h"
#include "platform/UiHooks.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <thread>

#include <gtest/gtest.h>

using namespace testing_app;

namespace {

// The key parts of the two built-in combinations the fake registers: with kCtrlAlt they make the
// Ctrl+Alt+S and Ctrl+Alt+P pairs that the first-start settings text names.
constexpr int kS = 'S', kP = 'P';
constexpr unsigned kCtrlAlt = platform::hmControl | platform::hmAlt;

// A recorder that reports Progress, one value every 20 ms, starting DelayMs after
// StopRecord, from a thread of its own.
namespace recorder {
// Stop's worker calls this once for each value in g_Progress, so Processor must have stored it
// before Stop runs with any progress listed.
RecordProgressProc g_Proc = nullptr;
std::vector<int32_t> g_Progress;
// Wait before the first progress value; each value then follows 20 ms after the one before.
int g_DelayMs = 0;
// Counts Stop calls, so a test can tell whether the library was told to stop once or never.
int g_Stops = 0;
// Thread from the last Stop; StopHotKey joins it in TearDown, and since assigning over a joinable
// std::thread terminates, each test calls Stop at most once.
std::thread g_Worker;
// Ignores every argument and returns the same fixed value on each call.
int32_t Start(int32_t, int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
              int32_t, int32_t, int32_t) {
    return 1280;
}
// Returns 0 at once and reports progress later from another thread, so the caller has to keep
// processing events while it waits; with g_DelayMs 1300 and g_Progress {30, 100}, 30 arrives at
// about 1320 ms and 100 at about 1340 ms.
int32_t Stop() {
    ++g_Stops;
    g_Worker = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(g_DelayMs));
        for (int32_t percent : g_Progress) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            g_Proc(percent);
        }
    });
    return 0;
}
void Processor(RecordProgressProc Proc) {
    g_Proc = Proc;
}
} // namespace recorder

// Each test gets a fresh folder, a fake hot-key table and autorun folders of its own, and anything
// the central exception handler reports lands in Shown rather than on screen.
class MainForm : public ::testing::Test {
protected:
    TTestFolder Folder;
    TFakeHotKeys HotKeys;
    TNoScreen Screen;
    // Built in SetUp from Folder's paths; Start hands *AutoRun to the form, so it has to exist
    // before any Start.
    std::unique_ptr<platform::TXdgAutoRun> AutoRun;
    std::unique_ptr<TLVMainForm> Form;
    QStringList Shown; // what the central handler showed

    void SetUp() override {
        AutoRun = std::make_unique<platform::TXdgAutoRun>(Folder.StdPath("autostart"),
                                                          Folder.StdPath("system-autostart"));
        // The sink must be set before the handler is installed, so nothing reported during
        // installation is lost.
        SetExceptionSinkForTests([this](const QString& Message) { Shown << Message; });
        InstallCentralExceptionHandler();
    }
    void TearDown() override {
        // The form goes first while the sink still points at this fixture; the sink's lambda
        // captures this, so it is cleared before the fixture dies.
        Form.reset();
        SetExceptionSinkForTests(nullptr);
    }

    // Application-data folder plus ZAV/vnconfig.DAT, the path the write-failure messages name.
    QString SettingsFile() const { return Folder.Path("config/ZAV/vnconfig.DAT"); }
    QString AutoRunEntry() const { return Folder.Path("autostart/Snapvane.desktop"); }
    QString ProgramPath() const { return Folder.Path("bin/snapvane"); }

    // Without AppData the form gets the config folder inside the test folder; CreateForms has to
    // follow construction before the hot keys and tray exist.
    void Start(const QString& AppData = QString()) {
        Form = std::make_unique<TLVMainForm>(TMainFormServices{
            HotKeys, *AutoRun, Screen,
            (AppData.isEmpty() ? Folder.Path("config") : AppData).toStdString(), ProgramPath(),
            TRecorderApi{&recorder::Start, &recorder::Stop, &recorder::Processor}});
        Form->CreateForms();
    }
};

// No settings file yet: the built-in texts and Status=1 are written, the entry's Exec line quotes
// the program path, both keys are held and the window stays hidden.
TEST_F(MainForm, FirstStartWritesTheSettingsAndTheAutorunEntry) {
    Start();
    EXPECT_EQ(ReadText(SettingsFile()), "[CaptureSettings]\n"
                                        "CaptureKeys=Ctrl+Alt+S\n"
                                        "PrintScreenKeys=Ctrl+Alt+P\n"
                                        "[AutoRun]\n"
                                        "Status=1\n");
    EXPECT_TRUE(ReadText(AutoRunEntry()).contains("Exec=\"" + ProgramPath() + "\"\n"));
    EXPECT_EQ(Form->RemoveAutoRun1->text(), "&Disable AutoRun");
    EXPECT_TRUE(HotKeys.Holds(kS, kCtrlAlt));
    EXPECT_TRUE(HotKeys.Holds(kP, kCtrlAlt));
    EXPECT_EQ(Form->CaptureKeys, "Ctrl+Alt+S");
    EXPECT_EQ(Form->JvTrayIcon1->toolTip(),
              "Press Ctrl+Alt+P or Double Click icon to print screen.");
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_FALSE(Form->isVisible());
}

// The section is spelled [autorun] here, yet Status=1 and Status=0 change the caption, so the
// section name matches without regard to case; an empty, unparsable or absent Status leaves the
// caption as built, which still has its ampersand.
TEST_F(MainForm, LaterStartReadsStatusAndLeavesFileAndAutorunAlone) {
    struct {
        const char* Status;
        const char* Caption;
    } cases[] = {{"Status=1", "Disable AutoRun"},
                 {"Status=0", "Enable AutoRun"},
                 {"Status=", "&Disable AutoRun"},
                 {"Status=yes", "&Disable AutoRun"},
                 {"", "&Disable AutoRun"}};
    // Each pass rewrites the file and deletes the entry, then checks that the start neither
    // rewrote the one nor recreated the other; the form is reset at the end so the next pass
    // starts fresh.
    for (const auto& c : cases) {
        const QString text = QString("[autorun]\n%1\n").arg(c.Status);
        WriteText(SettingsFile(), text);
        QFile::remove(AutoRunEntry());
        Start();
        EXPECT_EQ(Form->RemoveAutoRun1->text(), c.Caption) << c.Status;
        EXPECT_EQ(ReadText(SettingsFile()), text);
        EXPECT_FALSE(QFile::exists(AutoRunEntry()));
        // Absent keys read as the built-in texts.
        EXPECT_TRUE(HotKeys.Holds(kS, kCtrlAlt));
        Form.reset();
    }
}

// A key present with an empty value registers nothing and does not fall back to Ctrl+Alt+P; Held
// holding a single entry proves it.
TEST_F(MainForm, StoredKeysChooseTheHotKeys) {
    WriteText(SettingsFile(), "[CaptureSettings]\nCaptureKeys=F9\nPrintScreenKeys=\n");
    Start();
    // F9 arrives as 120 in the fake's table.
    EXPECT_TRUE(HotKeys.Holds(120, 0)); // F9
    // Present but empty: no print-screen key at all.
    EXPECT_EQ(Form->PrintScreenHotKey->HotKey(), 0);
    EXPECT_FALSE(HotKeys.Holds(kP, kCtrlAlt));
    EXPECT_EQ(HotKeys.Held.size(), 1u);
}

// A combination already taken makes that one registration fail with no message, while the other
// key still registers.
TEST_F(MainForm, TakenCombinationFailsSilently) {
    HotKeys.Taken.insert({kP, kCtrlAlt});
    Start();
    EXPECT_FALSE(Form->PrintScreenHotKey->Registered());
    EXPECT_TRUE(Form->GlobalHotKey->Registered());
    EXPECT_TRUE(Shown.isEmpty());
}

// A plain file stands where the application-data folder should be, so creating ZAV below it fails;
// one message names the full path, and the built-in keys are still registered.
TEST_F(MainForm, UnwritableSettingsAreReportedAndStartGoesOn) {
    // A file where the application-data folder should be: nothing can be created below.
    WriteText(Folder.Path("blocked"), "x");
    Start(Folder.Path("blocked"));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0], "Unable to write to " + Folder.Path("blocked/ZAV/vnconfig.DAT"));
    EXPECT_TRUE(HotKeys.Holds(kS, kCtrlAlt));
    EXPECT_TRUE(HotKeys.Holds(kP, kCtrlAlt));
}

// A _ZAVCHECKER.EXE beside the program replaces ZAVCHECKER.EXE at start and is gone afterwards.
TEST_F(MainForm, UpdateCheckerHandOverReplacesTheChecker) {
    WriteText(Folder.Path("bin/ZAVCHECKER.EXE"), "old");
    WriteText(Folder.Path("bin/_ZAVCHECKER.EXE"), "new");
    Start();
    EXPECT_EQ(ReadText(Folder.Path("bin/ZAVCHECKER.EXE")), "new");
    EXPECT_FALSE(QFile::exists(Folder.Path("bin/_ZAVCHECKER.EXE")));
}

// After a toggle the captions lose the ampersand of the first caption; each toggle flips the
// entry, the stored Status and the caption together.
TEST_F(MainForm, AutorunToggleFlipsEntryStatusAndCaption) {
    Start();
    Form->RemoveAutoRun1->trigger();
    EXPECT_EQ(Form->RemoveAutoRun1->text(), "Enable AutoRun");
    EXPECT_FALSE(QFile::exists(AutoRunEntry()));
    EXPECT_TRUE(ReadText(SettingsFile()).contains("Status=0\n"));

    Form->RemoveAutoRun1->trigger();
    EXPECT_EQ(Form->RemoveAutoRun1->text(), "Disable AutoRun");
    EXPECT_TRUE(QFile::exists(AutoRunEntry()));
    EXPECT_TRUE(ReadText(SettingsFile()).contains("Status=1\n"));

    // Deleting an entry that is not there is no error.
    QFile::remove(AutoRunEntry());
    // The entry was removed by hand, so this toggle deletes a file that is missing, and no message
    // is shown.
    Form->RemoveAutoRun1->trigger();
    EXPECT_EQ(Form->RemoveAutoRun1->text(), "Enable AutoRun");
    EXPECT_TRUE(Shown.isEmpty());
}

// The settings folder is replaced by a file after start: the entry is still removed and the
// caption still flips, and the failed write gives one message.
TEST_F(MainForm, AutorunToggleWithUnwritableSettingsStillChangesCaption) {
    Start();
    QFile::remove(SettingsFile());
    QDir().rmdir(Folder.Path("config/ZAV"));
    WriteText(Folder.Path("config/ZAV"), "not a folder");
    Form->RemoveAutoRun1->trigger();
    EXPECT_EQ(Form->RemoveAutoRun1->text(), "Enable AutoRun");
    EXPECT_FALSE(QFile::exists(AutoRunEntry()));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith("Unable to write to "));
}

// An empty caption is the separator; CheckforUpdates1 is checked hidden, and only visible Movie
// entries are counted.
TEST_F(MainForm, TrayMenuEntries) {
    Start();
    QStringList captions, hints;
    for (QAction* entry : Form->PopupMenu1->actions()) {
        captions << entry->text();
        hints << entry->statusTip();
    }
    EXPECT_EQ(captions, QStringList({"Capture &Screen", "Capture &Window", "&Print Screen",
                                     "Print Screen Options ...", "&Disable AutoRun", "&Movie",
                                     "&Hotkeys", "&About", "", "E&xit"}));
    EXPECT_EQ(hints, QStringList({"Capture screen with print options",
                                  "Capture Window or Control with print options",
                                  "Print screen directly to printer",
                                  "Choose how Print Screen fits the screen onto the page", "", "",
                                  "", "About Snapvane", "", "Shutdown program"}));
    EXPECT_EQ(Form->PopupMenu1->defaultAction(), Form->PrintScreen1);
    EXPECT_TRUE(Form->CaptureScreen1->isEnabled());
    EXPECT_TRUE(Form->CaptureWindow1->isEnabled());
    EXPECT_TRUE(Form->PrintScreen1->isEnabled());
    QStringList movie;
    for (QAction* entry : Form->Movie1->actions())
        if (entry->isVisible())
            movie << entry->text();
    EXPECT_EQ(movie, QStringList({"&Capture Desktop", "Capture &Window", "&Play"}));
    EXPECT_FALSE(Form->CheckforUpdates1->isVisible());
}

// ShowMainWindow shows the window maximized; close() returns false, meaning the close was refused
// and the window only hidden.
TEST_F(MainForm, ClosingOnlyHides) {
    Start();
    Form->ShowMainWindow();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->isMaximized());
    EXPECT_FALSE(Form->close());
    EXPECT_FALSE(Form->isVisible());
}

// The list holds 100 texts: Ctrl+A to Ctrl+Z (0 to 25), Ctrl+Alt+A to Ctrl+Alt+Z (26 to 51), then
// four runs of twelve F keys, plain (52), Ctrl (64), Shift (76) and Shift+Ctrl (88), so 26 + 26 +
// 4 × 12 = 100, ending at Shift+Ctrl+F12.
TEST_F(MainForm, HotKeyDialogOkAppliesStopKeyAtOnceAndStoresBothTexts) {
    Start();
    THotKeyDlg* dialog = Form->HotKeyDlg();
    EXPECT_EQ(dialog->windowTitle(), "HotKey Setup");
    ASSERT_EQ(dialog->ComboBox1->count(), 100);
    EXPECT_EQ(dialog->ComboBox1->itemText(0), "Ctrl+A");
    EXPECT_EQ(dialog->ComboBox1->itemText(26), "Ctrl+Alt+A");
    EXPECT_EQ(dialog->ComboBox1->itemText(52), "F1");
    EXPECT_EQ(dialog->ComboBox1->itemText(64), "Ctrl+F1");
    EXPECT_EQ(dialog->ComboBox1->itemText(76), "Shift+F1");
    EXPECT_EQ(dialog->ComboBox1->itemText(99), "Shift+Ctrl+F12");

    Form->Hotkeys1->trigger();
    ASSERT_TRUE(dialog->isVisible());
    dialog->ComboBox1->setEditText("F9");
    dialog->ComboBox2->setEditText("F10");
    // OK re-registers the stop key at once, F9 as 120 with the Ctrl+Alt+S registration released,
    // updates the tray tip and saves both texts.
    dialog->OKBtnClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(HotKeys.Holds(120, 0));
    EXPECT_FALSE(HotKeys.Holds(kS, kCtrlAlt));
    // The print-screen key changes only at the next start; its tip at once.
    EXPECT_TRUE(HotKeys.Holds(kP, kCtrlAlt));
    EXPECT_EQ(Form->JvTrayIcon1->toolTip(), "Press F10 or Double Click icon to print screen.");
    EXPECT_TRUE(ReadText(SettingsFile()).contains("CaptureKeys=F9\nPrintScreenKeys=F10\n"));

    Form.reset();
    // Held is cleared before the new form starts, so the checks below see only what the new form
    // registers.
    HotKeys.Held.clear();
    Start();
    EXPECT_TRUE(HotKeys.Holds(120, 0));
    EXPECT_TRUE(HotKeys.Holds(121, 0)); // F10
}

// A text that names no key gives hot key 0 and frees the old combination, yet the text is stored
// as typed.
TEST_F(MainForm, HotKeyDialogStoresWordsThatNameNoKey) {
    Start();
    THotKeyDlg* dialog = Form->HotKeyDlg();
    dialog->show();
    dialog->ComboBox1->setEditText("Hello");
    dialog->OKBtnClick();
    EXPECT_EQ(Form->GlobalHotKey->HotKey(), 0);
    EXPECT_FALSE(HotKeys.Holds(kS, kCtrlAlt));
    EXPECT_TRUE(ReadText(SettingsFile()).contains("CaptureKeys=Hello\n"));
}

// Cancel writes nothing and keeps the key, but it does not reset the boxes: on the next show only
// ComboBox1 is reloaded from the stored text.
TEST_F(MainForm, HotKeyDialogCancelWritesNothingAndKeepsTypedTexts) {
    Start();
    const QString before = ReadText(SettingsFile());
    THotKeyDlg* dialog = Form->HotKeyDlg();
    dialog->show();
    dialog->ComboBox1->setEditText("F7");
    dialog->ComboBox2->setEditText("F8");
    dialog->CancelBtnClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ReadText(SettingsFile()), before);
    EXPECT_TRUE(HotKeys.Holds(kS, kCtrlAlt));
    // Shown again: the stop key comes from the stored text, the print key stays typed.
    dialog->show();
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Ctrl+Alt+S");
    EXPECT_EQ(dialog->ComboBox2->currentText(), "F8");
}

// The folder turns into a file while the dialog is open: the new key is registered and CaptureKeys
// updated before the write fails, so both have changed even though the dialog stays open.
TEST_F(MainForm, HotKeyDialogWriteFailureKeepsDialogOpenWithKeyChanged) {
    Start();
    THotKeyDlg* dialog = Form->HotKeyDlg();
    dialog->show();
    QFile::remove(SettingsFile());
    QDir().rmdir(Folder.Path("config/ZAV"));
    WriteText(Folder.Path("config/ZAV"), "not a folder");
    dialog->ComboBox1->setEditText("F6");
    // Through RunCommand the thrown write failure reaches the central handler and so Shown.
    RunCommand([&] { dialog->OKBtnClick(); });
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0], "Unable to write to " + SettingsFile());
    EXPECT_TRUE(dialog->isVisible());
    // F6 shows up as 117, three below F9's 120.
    EXPECT_TRUE(HotKeys.Holds(117, 0));
    EXPECT_EQ(Form->CaptureKeys, "F6");
}

// Stopping with the stop-capture hot key: the saving notice while the library
// finishes, then the question, which is asked only about a finished movie.
class StopHotKey : public MainForm {
protected:
    // The recorder globals outlive each test, so they are reset here; the hook lets the form's
    // waits run Qt events, so the poll timer and queued calls fire while the hot key is handled.
    void SetUp() override {
        MainForm::SetUp();
        recorder::g_Stops = 0;
        recorder::g_Progress.clear();
        recorder::g_DelayMs = 0;
        platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
        Start();
    }
    void TearDown() override {
        // Joined before MainForm::TearDown destroys the form, so the worker's callbacks have all
        // finished by then.
        if (recorder::g_Worker.joinable())
            recorder::g_Worker.join();
        platform::SetProcessMessagesHook(nullptr);
        MainForm::TearDown();
    }
    // Runs the hot key; returns the questions asked, each answered No.
    QStringList PressStopKey() {
        QStringList questions;
        QTimer poll;
        // Runs during the handler's waits: it notes whether the save notice was ever visible and
        // answers each visible message box No, writing its text down.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            NoticeSeen = NoticeSeen || Form->filesaveform()->isVisible();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    questions << box->text();
                    box->button(QMessageBox::No)->click();
                }
        });
        poll.start(50);
        // Runs to the end inside this call; the processEvents after it handles whatever is still
        // queued.
        Form->GlobalHotKeyHotKey();
        QCoreApplication::processEvents();
        return questions;
    }
    // Once set it stays set, since the notice can be gone by the time the call returns.
    bool NoticeSeen = false;
};

// With nothing recording the handler returns well under a second and never calls Stop.
TEST_F(StopHotKey, WithoutARecordingNothingHappens) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PressStopKey().isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(recorder::g_Stops, 0);
}

// StartCapture disables Command1; progress begins 1300 ms after Stop, so the notice is visible for
// a while, and one question follows once 100 arrives, with the last value in the title and
// Command1 enabled again.
TEST_F(StopHotKey, SlowFinishShowsTheNoticeThenAsksToPlay) {
    TForm1* dialog = Form->Form1();
    dialog->ZAV_SCRMOVIEX1->StartCapture();
    dialog->show();
    EXPECT_FALSE(dialog->Command1->isEnabled());
    recorder::g_DelayMs = 1300;
    recorder::g_Progress = {30, 100};
    EXPECT_EQ(PressStopKey(), QStringList{"Movie capture stopped.  Play movie?"});
    EXPECT_EQ(recorder::g_Stops, 1);
    EXPECT_TRUE(NoticeSeen);
    EXPECT_FALSE(Form->filesaveform()->isVisible());
    EXPECT_EQ(Form->windowTitle(), "100");
    EXPECT_TRUE(dialog->Command1->isEnabled());
}

// With no progress ever reported and a 300 ms stop timeout, Stop is called once, no question is
// asked and the recording flag is cleared.
TEST_F(StopHotKey, RecordingThatNeverFinishesAsksNothing) {
    Form->Form1()->ZAV_SCRMOVIEX1->StartCapture();
    Form->Form1()->ZAV_SCRMOVIEX1->SetStopTimeout(300);
    EXPECT_TRUE(PressStopKey().isEmpty());
    EXPECT_EQ(recorder::g_Stops, 1);
    EXPECT_FALSE(Form->Form1()->ZAV_SCRMOVIEX1->Recording());
}

} // namespace
