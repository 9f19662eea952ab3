// The main window's Scan and Select Scanner commands against SANE's test backend:
// the multi-page scan into a TIFF file that is opened at the end, the single-page
// scan into the viewer, Cancel in the source's dialog, and no scanner at all.
#include "FakeServices.h"
#include "ScanTestSupport.h"
#include "TestFolder.h"
#include "app/Application.h"
#include "app/FileDialogs.h"
#include "app/LvMainForm.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "platform/AutoRun.h"
#include "viewer/ImageScrollBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testing_app;
using namespace scan_test;

namespace {

// NoStart, NoStop and NoProcessor do nothing and return 0, so the form can be built without a real
// recorder.
int32_t NoStart(int32_t, int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) {
    return 0;
}
int32_t NoStop() {
    return 0;
}
void NoProcessor(RecordProgressProc) {}

// SetUp builds the main form with fake services and installs three test hooks. Exceptions are
// collected in Shown, file dialogs are answered from DialogAnswers, and a timer answers message
// boxes and the source's dialog.
class MainFormScan : public ::testing::Test {
protected:
    TTestFolder Folder;
    TFakeHotKeys HotKeys;
    TNoScreen Screen;
    std::unique_ptr<platform::TXdgAutoRun> AutoRun;
    std::unique_ptr<TLVMainForm> Form;
    QStringList Shown;
    QStringList Questions;
    QList<QMessageBox::StandardButton> Answers;
    // Answers are consumed front first, one per file dialog; once the list is empty, a file dialog
    // gets an empty name.
    std::vector<std::string> DialogAnswers;
    // How the source's dialog is answered: "Scan" with Mode and Feeder, or "Cancel".
    QString SourceButton = "Scan";
    QString Mode = "Grey";
    bool Feeder = true;
    bool WindowDisabledWhileScanning = false;

    void SetUp() override {
        AutoRun = std::make_unique<platform::TXdgAutoRun>(Folder.StdPath("autostart"),
                                                          Folder.StdPath("system-autostart"));
        // Messages go to Shown instead of being displayed, so tests can assert that no error was
        // reported.
        SetExceptionSinkForTests([this](const QString& Message) { Shown << Message; });
        InstallCentralExceptionHandler();
        SetFileDialogAnswerForTests([this](const QString&) {
            if (DialogAnswers.empty())
                return std::string();
            std::string name = DialogAnswers.front();
            DialogAnswers.erase(DialogAnswers.begin());
            return name;
        });
        RegisterProgramFormats();
        Form = std::make_unique<TLVMainForm>(TMainFormServices{
            HotKeys, *AutoRun, Screen, Folder.StdPath("config"), Folder.Path("bin/snapvane"),
            TRecorderApi{&NoStart, &NoStop, &NoProcessor}});
        Form->CreateForms();
        Form->show();
        // The timer belongs to the form and is deleted with it. Polling every 5 ms works because
        // Qt timers keep firing inside the nested event loops of modal dialogs.
        auto* timer = new QTimer(Form.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this] {
            // Message boxes are answered first, in the order given by Answers, and their texts are
            // recorded. Once Answers is empty, a message box is left open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                box && !Answers.isEmpty()) {
                Questions << box->text();
                box->button(Answers.takeFirst())->click();
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "SourceDialog" || !w->isVisible())
                    continue;
                auto* button = w->findChild<QPushButton*>(SourceButton);
                // A disabled button means the dialog is not ready yet, so the timer tries again on
                // a later tick.
                if (!button->isEnabled())
                    continue;
                // Taken at the moment the source's button is about to be clicked, so it shows
                // whether the main window is disabled during the scan.
                WindowDisabledWhileScanning = !Form->isEnabled();
                auto* mode = w->findChild<QComboBox*>("Mode");
                mode->setCurrentIndex(mode->findText(Mode));
                // Index 1 of PaperSource is the feeder and index 0 the other source, as chosen by
                // Feeder.
                w->findChild<QComboBox*>("PaperSource")->setCurrentIndex(Feeder ? 1 : 0);
                button->click();
            }
        });
        timer->start();
    }
    void TearDown() override {
        // The form is destroyed while the test sinks are still installed, so anything it reports
        // while closing still goes to Shown.
        Form.reset();
        SetExceptionSinkForTests(nullptr);
        SetFileDialogAnswerForTests(nullptr);
    }
};

} // namespace

// Three pages, whether the feeder runs out after them or jams on the fourth: the file
// holds them, each page was shown, and at the end the file is opened with the
// question about loading all images.
TEST_F(MainFormScan, MultiPageScanWritesTheTiffAndOpensIt) {
    // Two SANE test-backend faults: the feeder runs out after three pages, or jams on the fourth;
    // both must end with three pages in the file.
    for (const char* fault : {"feed:3", "jam:4"}) {
        SCOPED_TRACE(fault);
        // The manager is unloaded before this round writes its backend configuration, so the round
        // does not reuse the manager loaded under the previous round's settings.
        Form->Scanner->UnloadSourceManager();
        TSaneBackends config("fault", fault);
        // The fault's first letter makes the names scan-f.tif and scan-j.tif.
        const std::string out = Folder.StdPath(QString("scan-%1.tif").arg(fault[0]));
        Questions.clear();
        // The first Yes answers the multi-page question, and the second answers the question about
        // loading all images when the file is opened.
        Answers = {QMessageBox::Yes, QMessageBox::Yes};
        DialogAnswers = {out};
        Form->ScanMenuClick();

        EXPECT_TRUE(Shown.isEmpty()) << Shown.join("; ").toStdString();
        ASSERT_EQ(Questions.size(), 2);
        EXPECT_EQ(Questions[0], "Multi-page scan ?");
        EXPECT_TRUE(WindowDisabledWhileScanning);
        EXPECT_TRUE(Form->isEnabled());
        EXPECT_EQ(Form->MultiPageFileName, out);
        EXPECT_EQ(Form->windowTitle(), QString::fromStdString(out));
        EXPECT_FALSE(Form->Modified);
        // Three frames are loaded because the second question was answered Yes.
        EXPECT_EQ(Form->ImageScrollBox->Graphic().FrameCount(), 3); // all loaded

        TTiffGraphic tiff;
        TFileStream in(out, fmOpenRead);
        EXPECT_EQ(tiff.GetImageCount(in), 3);
        // The stream is rewound because counting the images has already read from it.
        in.SetPosition(0);
        tiff.LoadFromStream(in);
        EXPECT_EQ(tiff.ImageFormat(), ifGray256);
        EXPECT_EQ(tiff.Compression(), tcPackbits);
        EXPECT_EQ(tiff.XDpi(), 50); // the device's own resolution, kept by the dialog
    }
}

TEST_F(MainFormScan, SinglePageScanShowsTheLastPageAsAnUnsavedImage) {
    // A file name is set beforehand so the test can see the scan clear it.
    Form->ImageFileName = "earlier.png";
    // No to the multi-page question gives a single-page scan into the viewer.
    Answers = {QMessageBox::No};
    Mode = "Colour";
    Feeder = false;
    Form->ScanMenuClick();
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join("; ").toStdString();
    EXPECT_EQ(Form->ImageScrollBox->Graphic().ImageFormat(), ifTrueColor);
    EXPECT_TRUE(Form->Modified);
    EXPECT_TRUE(Form->ImageFileName.empty());
    EXPECT_TRUE(Form->MultiPageFileName.empty());
}

// Cancel in the source's dialog: no page, so an existing file of that name keeps what
// it held and a new name creates no empty file.
TEST_F(MainFormScan, CancelInTheSourceDialogWritesNothing) {
    const QString existing = Folder.Path("existing.tif");
    WriteText(existing, "not touched");
    const std::string fresh = Folder.StdPath("fresh.tif");
    for (const std::string& out : {existing.toStdString(), fresh}) {
        SourceButton = "Cancel";
        // Only the multi-page question comes up, since a cancelled scan produces no file to open.
        Answers = {QMessageBox::Yes};
        DialogAnswers = {out};
        Form->ScanMenuClick();
        EXPECT_TRUE(Form->isEnabled());
        EXPECT_TRUE(Form->MultiPageFileName.empty());
        EXPECT_TRUE(Form->ImageScrollBox->Graphic().IsEmpty());
    }
    EXPECT_EQ(ReadText(existing), "not touched");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormScan, WithoutAScannerBothCommandsSaySo) {
    Form->Scanner->UnloadSourceManager();
    // The manager path is saved and set back after the two commands; the manager was unloaded
    // first, so both commands look it up again under the missing path.
    const std::string manager = getenv("SNAPVANE_TWAIN_DSM");
    setenv("SNAPVANE_TWAIN_DSM", "/nonexistent/libsvdsm.so", 1);
    // There is one Ok for each command's message box.
    Answers = {QMessageBox::Ok, QMessageBox::Ok};
    // The actions are triggered here, instead of calling ScanMenuClick, so both menu commands are
    // exercised through their menu entries.
    Form->ScanMenu->trigger();
    Form->SelectScannerMenu->trigger();
    setenv("SNAPVANE_TWAIN_DSM", manager.c_str(), 1);
    EXPECT_EQ(Questions, QStringList({"A scanner is not configured on your computer",
                                      "A scanner is not configured on your computer"}));
    EXPECT_TRUE(Shown.isEmpty());
}
