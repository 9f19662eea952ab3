// The main window as a viewer: command states at idle, opening files with the
// "load all images" question, the page and zoom edits, Save and Save As with their
// questions, append, undo, and the question about unsaved changes on closing.
#include "MainFormFixture.h"
#include "app/Application.h"
#include "app/FileDialogs.h"
#include "app/LvMainForm.h"
#include "app/UpDown.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "imaging/transforms/RotateTransform.h"
#include "platform/AutoRun.h"
#include "viewer/ImageScrollBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace testing_app;

namespace {

int32_t NoStart(int32_t, int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) {
    return 0;
}
int32_t NoStop() {
    return 0;
}
void NoProcessor(RecordProgressProc) {}

// Each pixel is derived from its coordinates, with wrap-around in uint8_t: (2, 3) gets red 14,
// green 15 and blue 5, and x = 40 gives red 280 − 256 = 24, so pages, rotations and undo copies
// can be told apart.
std::unique_ptr<TDibGraphic> Picture(int Width, int Height) {
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            g->SetPixel(x, y, RGBToColor(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x + y)));
    return g;
}

class MainFormViewer : public TMainFormFixture {
protected:
    QStringList Questions;                      // texts of the message boxes answered
    QList<QMessageBox::StandardButton> Answers; // given in order
    // Taken from the front; once the list is empty, every dialog returns an empty name.
    std::vector<std::string> DialogAnswers;     // names the file dialogs return, in order

    // The dialog hook and the formats are set before the form starts; the message-box timer comes
    // last because it is parented to the form.
    void SetUp() override {
        TMainFormFixture::SetUp();
        SetFileDialogAnswerForTests([this](const QString&) {
            if (DialogAnswers.empty())
                return std::string();
            std::string name = DialogAnswers.front();
            DialogAnswers.erase(DialogAnswers.begin());
            return name;
        });
        RegisterProgramFormats();
        StartForm();
        Form->CreateForms();
        Form->show();
        AnswerMessageBoxes();
    }
    void TearDown() override {
        TMainFormFixture::TearDown();
        SetFileDialogAnswerForTests(nullptr);
    }

    // Answers each modal message box with the next of Answers, writing down its text.
    void AnswerMessageBoxes() {
        auto* timer = new QTimer(Form.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || Answers.isEmpty())
                return;
            Questions << box->text();
            box->button(Answers.takeFirst())->click();
        });
        timer->start();
    }

    std::string Save(const std::string& Name, const TDibGraphic& Image) {
        const std::string path = Folder.StdPath(QString::fromStdString(Name));
        SaveGraphicToFile(Image, path);
        return path;
    }
    // Pages 10, 20 and 30 pixels wide, all 8 high, so the shown width tells which page is
    // displayed.
    std::string ThreePageTiff() {
        const std::string path = Folder.StdPath("three.tif");
        SaveGraphicToFile(*Picture(10, 8), path);
        AppendGraphicToFile(*Picture(20, 8), path);
        AppendGraphicToFile(*Picture(30, 8), path);
        return path;
    }
    // The graphic the scroll box shows; the tests tell pages and undo states apart by its width.
    TDibGraphic& Shown_() { return Form->ImageScrollBox->Graphic(); }
    // Enabled states change only in UpdateCommands, so it runs first; the assertion makes the test
    // fail rather than firing a disabled command.
    void Trigger(QAction* Action) {
        Form->UpdateCommands();
        ASSERT_TRUE(Action->isEnabled()) << Action->text().toStdString();
        Action->trigger();
    }
};

} // namespace

// At idle every image command is disabled; after opening, rotating 40 × 30 by 90 makes it 30 wide,
// and a single undo brings back 40, after which Undo is disabled and a further click changes
// nothing.
TEST_F(MainFormViewer, CommandsFollowTheImageAndTheUndoCopy) {
    Form->UpdateCommands();
    for (QAction* a : {Form->SaveMenu, Form->SaveAsMenu, Form->AppendtoTIFFMenu, Form->CopyMenu,
                       Form->Rotate90Menu, Form->CropMenu, Form->ResizeMenu, Form->UndoMenu,
                       Form->CopySelectionMenu, Form->AnimatedMenu})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(Form->SaveBtn->isEnabled());
    EXPECT_EQ(Form->windowTitle(), "Snapvane");

    const std::string png = Save("one.png", *Picture(40, 30));
    Form->OpenImageFile(png);
    EXPECT_EQ(Form->windowTitle(), QString::fromStdString(png));
    EXPECT_EQ(Form->XLbl->text(), "40");
    EXPECT_EQ(Form->YLbl->text(), "30");
    EXPECT_EQ(Form->ZoomEdit->text(), "100");
    EXPECT_EQ(Form->ImageFileName, png);
    EXPECT_FALSE(Form->Modified);
    Form->UpdateCommands();
    EXPECT_TRUE(Form->SaveMenu->isEnabled());
    EXPECT_FALSE(Form->UndoMenu->isEnabled());

    TRotateTransform rotate;
    rotate.Angle = 90;
    Form->ApplyImageTransform(rotate);
    EXPECT_EQ(Shown_().Width(), 30);
    EXPECT_TRUE(Form->Modified);
    Trigger(Form->UndoMenu);
    EXPECT_EQ(Shown_().Width(), 40);
    Form->UpdateCommands();
    EXPECT_FALSE(Form->UndoMenu->isEnabled());
    Form->UndoMenuClick(); // nothing left to undo
    EXPECT_EQ(Shown_().Width(), 40);
}

// Answered No, only the first page is loaded: the range is 1 to 3, the multi-page name is set and
// ImageFileName stays empty.
TEST_F(MainFormViewer, MultiImageFileAsksAndThePageEditBrowses) {
    const std::string tif = ThreePageTiff();
    Answers = {QMessageBox::No};
    Form->OpenImageFile(tif);
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], "The file contains 3 images.\rNote that for animations, all images\r"
                            "must be loaded in memory.\rLoad all images in memory?\r");
    EXPECT_EQ(Shown_().Width(), 10);
    EXPECT_EQ(Form->PageUpDown->Min(), 1);
    EXPECT_EQ(Form->PageUpDown->Max(), 3);
    EXPECT_EQ(Form->MultiPageFileName, tif);
    EXPECT_EQ(Form->ImageFileName, "");

    Form->PageEdit->setText("3");
    EXPECT_EQ(Shown_().Width(), 30);
    // A page outside Min to Max is ignored rather than reported, while "x2" below is reported
    // through the central handler.
    Form->PageEdit->setText("9"); // outside the range: ignored
    EXPECT_EQ(Shown_().Width(), 30);
    Form->PageEdit->setText("3");
    // Up from the last page wraps to the first.
    Form->PageUpDown->UpButton()->click(); // wraps from 3 to 1
    EXPECT_EQ(Form->PageEdit->text(), "1");
    EXPECT_EQ(Shown_().Width(), 10);
    Form->PageEdit->setText("x2");
    EXPECT_EQ(Shown.back(), "'x2' is not a valid integer value");
    EXPECT_EQ(Shown_().Width(), 10);

    // Closing after an edit of a multi-image file asks nothing.
    TRotateTransform rotate;
    rotate.Angle = 180;
    Form->ApplyImageTransform(rotate);
    // With no single-file name set, closing after this edit asks no question, so Questions still
    // holds only the first one.
    Form->close();
    QApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Questions.size(), 1);

    // All images as frames: the page edit steps through the frames.
    Form->show();
    // Answered Yes, all three images load as frames and page 2 selects frame index 2, the 20-wide
    // image.
    Answers = {QMessageBox::Yes};
    Form->OpenImageFile(tif);
    EXPECT_EQ(Form->ImageScrollBox->FrameCount(), 3);
    Form->PageEdit->setText("2");
    EXPECT_EQ(Form->ImageScrollBox->FrameIndex(), 2);
    EXPECT_EQ(Shown_().Width(), 20);
}

// The edit rounds half to even: 33.5 gives 34 and 32.5 gives 32, while 250.4 gives 250.
TEST_F(MainFormViewer, ZoomEditShowsRoundedZoomAndFeedsTheView) {
    const std::string png = Save("z.png", *Picture(40, 30));
    Form->OpenImageFile(png);
    const struct {
        float Zoom;
        const char* Text;
    } cases[] = {{33.5f, "34"}, {32.5f, "32"}, {250.4f, "250"}};
    for (const auto& c : cases) {
        Form->ImageScrollBoxZoomChange(c.Zoom);
        EXPECT_EQ(Form->ZoomEdit->text(), c.Text);
    }
    // Writing the edit from a zoom change does not feed back into the view, which stays at 100.
    EXPECT_EQ(Form->ImageScrollBox->ZoomPercent(), 100); // the write did not feed back
    Form->ZoomEdit->setText("300");
    EXPECT_EQ(Form->ImageScrollBox->ZoomPercent(), 300);
    // 300 % of a 40-pixel width is 120; text that is not a number sets 100 without a message.
    EXPECT_EQ(Form->ImageScrollBox->DisplayedGraphic().Width(), 120);
    Form->ZoomEdit->setText("x");
    EXPECT_EQ(Form->ImageScrollBox->ZoomPercent(), 100);
    EXPECT_TRUE(Shown.isEmpty());
}

// Three outcomes of the dialog: no extension gives a message and writes nothing, an existing file
// answered No is left untouched, and a new name is written and becomes the current name.
TEST_F(MainFormViewer, SaveAsAsksAndKeepsTheOldNameWhenCancelled) {
    const std::string png = Save("first.png", *Picture(12, 9));
    Form->OpenImageFile(png);

    // No extension: the message, and nothing changes.
    DialogAnswers = {Folder.StdPath("picture")};
    Answers = {QMessageBox::Ok};
    Form->SaveAsMenu->trigger();
    EXPECT_EQ(Questions.back(), "An extension must be specifed to indicate\r the file format.");
    EXPECT_FALSE(QFile::exists(Folder.Path("picture")));
    EXPECT_EQ(Form->ImageFileName, png);

    // An existing file answered No stays as it was; Save still writes the old name.
    const std::string other = Folder.StdPath("other.txt.png");
    WriteText(QString::fromStdString(other), "old");
    DialogAnswers = {other};
    Answers = {QMessageBox::No};
    Form->SaveAsMenu->trigger();
    EXPECT_EQ(Questions.back(), "File " + QString::fromStdString(other) + " exists.\r Overwrite ?");
    EXPECT_EQ(ReadText(QString::fromStdString(other)), "old");
    EXPECT_EQ(Form->ImageFileName, png);

    // A new name: written, the caption and Save follow it.
    const std::string tif = Folder.StdPath("second.tif");
    DialogAnswers = {tif};
    Form->Modified = true;
    Form->SaveAsMenu->trigger();
    EXPECT_EQ(Form->ImageFileName, tif);
    EXPECT_EQ(Form->windowTitle(), QString::fromStdString(tif));
    EXPECT_FALSE(Form->Modified);
    auto saved = LoadGraphicFromFile(tif);
    // True colour goes into TIFF as JPEG.
    EXPECT_EQ(dynamic_cast<TTiffGraphic&>(*saved).Compression(), tcJpeg);

    // Save with no name behaves as Save As.
    Form->ImageFileName.clear();
    const std::string third = Folder.StdPath("third.png");
    DialogAnswers = {third};
    Form->SaveMenuClick();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(third)));
    EXPECT_TRUE(Shown.isEmpty());
}

// The shown 33-wide image is appended as page 3 of a two-page file; the page edit and range move
// to 3 while the view keeps the image in memory.
TEST_F(MainFormViewer, AppendShowsTheNewLastPageWithoutLoadingIt) {
    const std::string tif = Folder.StdPath("two.tif");
    SaveGraphicToFile(*Picture(10, 8), tif);
    AppendGraphicToFile(*Picture(20, 8), tif);
    Form->ImageScrollBox->AssignGraphic(*Picture(33, 8));
    DialogAnswers = {tif};
    Trigger(Form->AppendtoTIFFMenu);
    EXPECT_EQ(Form->PageEdit->text(), "3");
    EXPECT_EQ(Form->PageUpDown->Max(), 3);
    EXPECT_EQ(Form->MultiPageFileName, tif);
    EXPECT_EQ(Form->ImageFileName, "");
    EXPECT_EQ(Shown_().Width(), 33);
    EXPECT_EQ(GetFileImageCount(tif), 3);
}

// Cancel keeps the window open; No closes it without saving, so two questions are asked in total.
TEST_F(MainFormViewer, ClosingAfterAnEditAsks) {
    const std::string png = Save("c.png", *Picture(12, 9));
    Form->OpenImageFile(png);
    TRotateTransform rotate;
    rotate.Angle = 90;
    Form->ApplyImageTransform(rotate);

    Answers = {QMessageBox::Cancel};
    Form->close();
    QApplication::processEvents();
    EXPECT_EQ(Questions.back(), "Image is not saved. Save it?");
    EXPECT_TRUE(Form->isVisible());
    Answers = {QMessageBox::No};
    Form->close();
    QApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_TRUE(Shown.isEmpty());
}

// An unreadable file is reported once and leaves the shown image and its name as they were.
TEST_F(MainFormViewer, BadFilesLeaveTheViewAsItWas) {
    const std::string png = Save("good.png", *Picture(12, 9));
    Form->OpenImageFile(png);
    const std::string bad = Folder.StdPath("bad.png");
    WriteText(QString::fromStdString(bad), "not a png at all");
    RunCommand([&] { Form->OpenImageFile(bad); });
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown_().Width(), 12);
    EXPECT_EQ(Form->ImageFileName, png);

    // On the command line: an unregistered extension opens nothing and says nothing.
    Shown.clear();
    // The first element is the program name, the second the file; an extension no format is
    // registered for is skipped silently.
    Form->OpenCommandLineFile({"snapvane", Folder.Path("notes.xyz")});
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Form->ImageFileName, png);
}

// Opening a, b, a lists a first and b second with no duplicate; choosing b from the list moves it
// to the top, which is what the next run shows.
TEST_F(MainFormViewer, RecentFilesAndWindowSizeOutliveTheRun) {
    const std::string a = Save("a.png", *Picture(11, 9));
    const std::string b = Save("b.png", *Picture(22, 9));
    Form->OpenImageFile(a);
    Form->OpenImageFile(b);
    Form->OpenImageFile(a);
    QStringList captions;
    for (QAction* action : Form->RecentFilesMenu->actions())
        captions << action->text();
    EXPECT_EQ(captions,
              QStringList({"&1 " + QString::fromStdString(a), "&2 " + QString::fromStdString(b)}));
    Form->RecentFilesMenu->actions()[1]->trigger();
    EXPECT_EQ(Shown_().Width(), 22);

    Form->resize(700, 500);
    Form->close();
    QApplication::processEvents();

    // The next run has both.
    StartForm();
    EXPECT_EQ(Form->size(), QSize(700, 500));
    ASSERT_EQ(Form->RecentFilesMenu->actions().size(), 2);
    EXPECT_EQ(Form->RecentFilesMenu->actions()[0]->text(), "&1 " + QString::fromStdString(b));

    // A file that went away leaves the list when chosen, with the reader's error.
    QFile::remove(QString::fromStdString(a));
    // Choosing a file that is gone reports the reader's error once and drops that entry.
    Form->RecentFilesMenu->actions()[1]->trigger();
    EXPECT_EQ(Form->RecentFilesMenu->actions().size(), 1);
    EXPECT_EQ(Shown.size(), 1);
}

// Rotating the 12 × 9 picture makes it 9 wide; the capture keeps that unsaved picture as the undo
// copy, so undo returns width 9 and the same corner pixel.
TEST_F(MainFormViewer, CaptureKeepsWhatWasShownForUndo) {
    const std::string png = Save("edited.png", *Picture(12, 9));
    Form->OpenImageFile(png);
    TRotateTransform rotate;
    rotate.Angle = 90;
    Form->ApplyImageTransform(rotate); // an edit not saved
    const TColor corner = Shown_().GetPixel(0, 0);

    Form->CaptureScreen1->trigger();
    EXPECT_EQ(Shown_().GetPixel(0, 0), 0x336699u);
    EXPECT_TRUE(Form->Modified); // a capture leaves the state alone
    EXPECT_EQ(Form->ZoomEdit->text(), "100");
    EXPECT_TRUE(Form->isVisible());
    Trigger(Form->UndoMenu);
    EXPECT_EQ(Shown_().Width(), 9);
    EXPECT_EQ(Shown_().GetPixel(0, 0), corner);
    EXPECT_TRUE(Shown.isEmpty());
}

// Drag-enter must be accepted before the drop is delivered; the drop opens the file as if it had
// been chosen.
TEST_F(MainFormViewer, DroppedFilesOpenAndCtrlWheelZoomsAroundThePointer) {
    const std::string png = Save("dropped.png", *Picture(800, 600));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(png))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &drop);
    EXPECT_EQ(Form->ImageFileName, png);
    EXPECT_EQ(Shown_().Width(), 800);

    QWidget* view = Form->ImageScrollBox->viewport();
    const QPointF at(40, 30);
    // A 120-unit step with Ctrl held takes the zoom from 100 to 125 rather than scrolling.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(Form->ImageScrollBox->ZoomPercent(), 125);
    EXPECT_EQ(Form->ZoomEdit->text(), "125");
    // The source pixel under the pointer stays there: (40, 30) at 100 % is (50, 37.5)
    // at 125 %, shown at the pointer once the view scrolled by (10, 7).
    EXPECT_EQ(Form->ImageScrollBox->HorzScrollPosition(), 10);
    EXPECT_EQ(Form->ImageScrollBox->VertScrollPosition(), 7);
    EXPECT_TRUE(Shown.isEmpty());
}
