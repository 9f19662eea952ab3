// The movie component and the Movie Capture dialog against a recorder stand-in that
// records the calls and answers progress from a thread of its own, as the library does.
#include "movie/ZavScrMovie.h"
#include "movie/MovieCaptureForm.h"
#include "platform/UiHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the stand-in library saw, and how it answers.
struct TCall {
    std::vector<int32_t> Args; // the eleven integers, in order
    std::string FileName;
};
// One entry per start call, in order; SetUp clears it.
std::vector<TCall> g_Starts;
int g_Stops = 0;
// The progress function the component registered through FakeProcessor. The worker thread calls
// it.
RecordProgressProc g_Proc = nullptr;
std::vector<int32_t> g_ProgressOnStop; // reported from a thread after StopRecord
// A joinable thread must be joined before it is replaced or destroyed, or std::terminate runs.
// FakeStopRecord and TearDown both join it.
std::thread g_Worker;
// The value FakeRecordStart returns; 0 means refused. SetUp restores the default.
int32_t g_StartResult = 1280;

int32_t FakeRecordStart(int32_t a1, int32_t a2, int32_t a3, const char* File, int32_t a5,
                        int32_t a6, int32_t a7, int32_t a8, int32_t a9, int32_t a10, int32_t a11,
                        int32_t a12) {
    // File is kept apart from the integers, so Args[3] holds a5 and Args[4] holds a6.
    g_Starts.push_back({{a1, a2, a3, a5, a6, a7, a8, a9, a10, a11, a12}, File});
    return g_StartResult;
}
int32_t FakeStopRecord() {
    ++g_Stops;
    if (g_Worker.joinable())
        g_Worker.join();
    // Each queued percentage is reported 20 ms apart from a separate thread, after FakeStopRecord
    // has already returned 0. StopCapture must therefore wait for calls that arrive off the
    // calling thread.
    g_Worker = std::thread([] {
        for (int32_t percent : g_ProgressOnStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (g_Proc)
                g_Proc(percent);
        }
    });
    return 0;
}
void FakeProcessor(RecordProgressProc Proc) {
    g_Proc = Proc;
}

class Movie : public ::testing::Test {
protected:
    // The globals outlive each test, so they are reset here. The installed hook runs
    // QCoreApplication::processEvents, and TearDown clears it again.
    void SetUp() override {
        g_Starts.clear();
        g_Stops = 0;
        g_Proc = nullptr;
        g_ProgressOnStop.clear();
        g_StartResult = 1280;
        MovieProgressValue = 0;
        platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override {
        if (g_Worker.joinable())
            g_Worker.join();
        platform::SetProcessMessagesHook(nullptr);
    }
    // Every component in these tests is built with these three recording functions.
    TRecorderApi Api{&FakeRecordStart, &FakeStopRecord, &FakeProcessor};
};

TEST_F(Movie, DefaultsAndStartArguments) {
    TZAV_SCRMOVIE movie(nullptr, Api);
    EXPECT_EQ(movie.FramesPerSec(), 10);
    EXPECT_EQ(movie.KeyFrameEvery(), 200);
    EXPECT_EQ(movie.AVIFilename(), "tmp.avi");
    EXPECT_EQ(movie.WaveFormat(), -1);
    EXPECT_TRUE(movie.CaptureCursor() && movie.ShowCaption() && movie.CompressionOptions());
    EXPECT_FALSE(movie.RecordAudio() || movie.Recording());

    movie.SetAVIFilename("/tmp/film.avi");
    movie.SetRecordAudio(true);
    movie.SetCompressionOptions(false);
    movie.SetCaptureLeft(100);
    movie.SetCaptureTop(49);
    movie.SetCaptureRight(500);
    movie.SetCaptureBottom(349);
    movie.SetWaveFormat(3);
    EXPECT_EQ(movie.StartCapture(), 0);
    ASSERT_EQ(g_Starts.size(), 1u);
    // Args[1] is 1000 / 10 = 100 milliseconds per frame; the last five are the capture rectangle
    // and the wave format as set.
    EXPECT_EQ(g_Starts[0].Args,
              (std::vector<int32_t>{10, 100, 200, 0, 1, 1, 100, 49, 500, 349, 3}));
    EXPECT_EQ(g_Starts[0].FileName, "/tmp/film.avi");
    // StartCapture hands MovieProgressCallback to the processor function.
    EXPECT_EQ(g_Proc, &MovieProgressCallback);
    EXPECT_TRUE(movie.Recording());
}

TEST_F(Movie, MillisecondsPerFrameRoundHalvesToEven) {
    // Each pair is frames per second and the expected milliseconds per frame, 1000 / fps rounded
    // half to even: 30 gives 33.3 and so 33, 16 gives 62.5 and so 62, and 80 gives 12.5 and so 12.
    const int32_t cases[][2] = {{30, 33}, {10, 100}, {16, 62}, {80, 12}, {1, 1000}, {3, 333}};
    for (const auto& c : cases) {
        g_Starts.clear();
        TZAV_SCRMOVIE movie(nullptr, Api);
        movie.SetFramesPerSec(c[0]);
        movie.StartCapture();
        ASSERT_EQ(g_Starts.size(), 1u);
        EXPECT_EQ(g_Starts[0].Args[1], c[1]) << c[0] << " frames per second";
    }
}

TEST_F(Movie, RefusedStartLeavesTheComponentIdle) {
    g_StartResult = 0; // the library already records
    TZAV_SCRMOVIE movie(nullptr, Api);
    EXPECT_EQ(movie.StartCapture(), 0);
    EXPECT_FALSE(movie.Recording());
}

// Stopping reports 10, 55 and 100 about 20 ms apart. The stop must return well inside 5 seconds,
// with 100 as the progress and the caption. The shared progress value must be back at 0 and the
// stop function called once.
TEST_F(Movie, StopWaitsForOneHundredAndCountsInTheCaption) {
    QWidget window;
    TZAV_SCRMOVIE movie(nullptr, Api);
    movie.SetCaptionWindow(&window);
    movie.StartCapture();
    g_ProgressOnStop = {10, 55, 100};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(movie.StopCapture(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(g_Stops, 1);
    EXPECT_EQ(movie.Progress(), 100);
    EXPECT_EQ(window.windowTitle(), "100");
    EXPECT_EQ(MovieProgressValue.load(), 0);
    EXPECT_FALSE(movie.Recording());
}

// Only 40 is ever reported, so StopCapture waits out the 300 ms timeout, but less than 3 seconds.
// With ShowCaption off, the window title stays as it was.
TEST_F(Movie, StopGivesUpAfterTheTimeOut) {
    QWidget window;
    window.setWindowTitle("Snapvane");
    TZAV_SCRMOVIE movie(nullptr, Api);
    movie.SetCaptionWindow(&window);
    movie.SetShowCaption(false);
    movie.SetStopTimeout(300);
    movie.StartCapture();
    g_ProgressOnStop = {40}; // a recording that fails never reports 100
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(movie.StopCapture(), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(movie.Progress(), 40);
    EXPECT_EQ(window.windowTitle(), "Snapvane");
    EXPECT_EQ(MovieProgressValue.load(), 0);
}

// Each dialog is built with a function that returns the hot-key text. It is destroyed before the
// base TearDown joins the worker and clears the hook.
class MovieDialog : public Movie {
protected:
    void SetUp() override {
        Movie::SetUp();
        Form = std::make_unique<TForm1>([] { return QString("Ctrl+Alt+S"); }, nullptr, Api);
    }
    void TearDown() override {
        Form.reset();
        Movie::TearDown();
    }
    std::unique_ptr<TForm1> Form;
};

TEST_F(MovieDialog, ControlsAtStart) {
    EXPECT_EQ(Form->windowTitle(), "Movie Capture");
    EXPECT_EQ(Form->Command1->text(), "Start Capture");
    EXPECT_FALSE(Form->Command2->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->Check1->isChecked());
    EXPECT_FALSE(Form->Check2->isChecked());
    EXPECT_TRUE(Form->Check3->isChecked());
    EXPECT_TRUE(Form->Check4->isChecked());
    EXPECT_TRUE(Form->Option1->isChecked());
    for (QLineEdit* edit : {Form->Text1, Form->Text2, Form->Text3, Form->Text4})
        EXPECT_EQ(edit->text(), "0");
    // With Check4 ticked, Form_Activate disables the rectangle fields; with Check2 unticked, it
    // disables Option5.
    Form->Form_Activate();
    EXPECT_FALSE(Form->Text1->isEnabled());
    EXPECT_FALSE(Form->Option5->isEnabled());
    Form->Check2->setChecked(true);
    EXPECT_TRUE(Form->Option5->isEnabled());
}

// With Check4 unticked, the typed rectangle is used: left and right as typed, top 50 and bottom
// 350 each one less. Ticking Check4 again sets right and bottom to 0 at once.
TEST_F(MovieDialog, WindowRectangleGoesInWithTopAndBottomOneLess) {
    Form->Check4->setChecked(false);
    Form->Text1->setText("100");
    Form->Text2->setText("50");
    Form->Text3->setText("500");
    Form->Text4->setText("350");
    Form->Form_Activate();
    TZAV_SCRMOVIE* movie = Form->ZAV_SCRMOVIEX1;
    EXPECT_EQ(movie->CaptureLeft(), 100);
    EXPECT_EQ(movie->CaptureTop(), 49);
    EXPECT_EQ(movie->CaptureRight(), 500);
    EXPECT_EQ(movie->CaptureBottom(), 349);
    EXPECT_TRUE(Form->Text1->isEnabled());
    Form->Check4->setChecked(true);
    EXPECT_EQ(movie->CaptureRight(), 0);
    EXPECT_EQ(movie->CaptureBottom(), 0);
}

TEST_F(MovieDialog, WaveFormatFollowsTheSelectedOption) {
    Form->Check2->setChecked(true);
    Form->Form_Activate();
    const std::pair<QRadioButton*, int32_t> cases[] = {{Form->Option2, 3},
                                                       {Form->Option3, 6},
                                                       {Form->Option4, 1},
                                                       {Form->Option5, 0},
                                                       {Form->Option1, -1}};
    // Clicking an option changes the wave format straight away.
    for (const auto& [option, format] : cases) {
        option->click();
        EXPECT_EQ(Form->ZAV_SCRMOVIEX1->WaveFormat(), format) << option->text().toStdString();
    }
    // Shown again with an option selected: that option is what gets recorded.
    Form->Option5->click();
    Form->ZAV_SCRMOVIEX1->SetWaveFormat(-1);
    Form->Form_Activate();
    EXPECT_EQ(Form->ZAV_SCRMOVIEX1->WaveFormat(), 0);
}

// Answers the message box that Command1_Click shows.
void CloseMessageBoxSoon() {
    // Command1_Click blocks in the message box's own loop, so this timer polls every 50 ms. When a
    // box is visible it checks that the text starts with the reminder naming the hot key and
    // accepts it; otherwise it schedules itself again.
    QTimer::singleShot(50, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                EXPECT_TRUE(box->text().startsWith("Remember, to stop capture, press Ctrl+Alt+S."));
                box->accept();
                return;
            }
        CloseMessageBoxSoon();
    });
}

// An empty name from the save dialog starts nothing and hides the dialog, while the stored file
// name keeps its starting pattern.
TEST_F(MovieDialog, CancelledSaveRecordsNothing) {
    Form->show();
    Form->RunSaveDialog = [] { return QString(); };
    CloseMessageBoxSoon();
    Form->Command1_Click();
    EXPECT_TRUE(g_Starts.empty());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->SaveDialogFileName, "*.avi");
}

// The component is set to 12 frames per second, yet the start uses 30 and 33 milliseconds per
// frame. Args[4] is 0 because the cursor box is unticked.
TEST_F(MovieDialog, StartRecordsAtThirtyFramesAndDisablesStartUntilStopped) {
    Form->ZAV_SCRMOVIEX1->SetFramesPerSec(12);
    Form->Check1->setChecked(false);
    Form->RunSaveDialog = [] { return QString("/tmp/movie.avi"); };
    CloseMessageBoxSoon();
    Form->Command1_Click();
    ASSERT_EQ(g_Starts.size(), 1u);
    EXPECT_EQ(g_Starts[0].FileName, "/tmp/movie.avi");
    EXPECT_EQ(g_Starts[0].Args[0], 30);
    EXPECT_EQ(g_Starts[0].Args[1], 33);
    EXPECT_EQ(g_Starts[0].Args[4], 0); // cursor unticked
    EXPECT_EQ(Form->SaveDialogFileName, "/tmp/movie.avi");

    // While recording, Command1 is disabled and the note naming the hot key is shown. A second
    // click starts nothing.
    Form->show();
    EXPECT_FALSE(Form->Command1->isEnabled());
    EXPECT_TRUE(Form->RecordingNote->isVisible());
    EXPECT_TRUE(Form->RecordingNote->text().contains("Ctrl+Alt+S"));
    Form->Command1_Click(); // refused while recording
    EXPECT_EQ(g_Starts.size(), 1u);

    g_ProgressOnStop = {100};
    // Stop is fed 100 at once; UpdateRecordingState then re-enables Command1 and hides the note.
    Form->Command2_Click();
    Form->UpdateRecordingState();
    EXPECT_TRUE(Form->Command1->isEnabled());
    EXPECT_FALSE(Form->RecordingNote->isVisible());
}

} // namespace

#include "movie/RecorderMessages.h"

namespace {

// The recorder asks from its own thread; the question shows on the user-interface
// thread and the answer goes back.
TEST(RecorderMessages, QuestionFromAnotherThreadIsAnsweredOnTheUiThread) {
    // Holds -1 until the recorder thread stores the answer; the main loop waits on that.
    std::atomic<int32_t> answer{-1};
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box runs its own loop; a timer inside that loop reads and answers it.
    QTimer poll;
    // The timer fires inside the message box's loop every 20 ms. It records the box's text, title
    // and icon, then clicks Yes.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                box->button(QMessageBox::Yes)->click();
            }
    });
    poll.start(20);
    std::thread recorder([&] {
        answer =
            RecorderMessageProc("Overwrite the file?", "Movie", ZAV_MB_YESNO | ZAV_MB_ICONWARNING);
    });
    // Events are processed for up to 10 seconds, so a question that never shows fails the test
    // instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer == -1 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    recorder.join();
    EXPECT_EQ(answer.load(), ZAV_IDYES);
    EXPECT_EQ(text, "Overwrite the file?");
    EXPECT_EQ(title, "Movie");
    // The warning flag passed to RecorderMessageProc must show the Warning icon.
    EXPECT_EQ(icon, QMessageBox::Warning);
}

} // namespace
