// The annotate mode of the scroll box: placing, selecting, deleting, the property
// dialog, the string kept across modes and files, and burning in.
#include "../ViewerTestSupport.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "viewer/annotations/AnnotationMouseHandler.h"
#include "viewer/annotations/AnnotationsModule.h"
#include "viewer/annotations/AnnotationsPropertyDialog.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_viewer;

namespace {

// Each test gets a 400x300 view of a 600x400 gradient at percent zoom, already in annotate mode,
// with the handler's error messages collected in Errors rather than reported elsewhere.
struct TAnnotateFixture {
    TViewerWindow W{400, 300};
    std::vector<std::string> Errors;
    TAnnotateFixture() {
        RegisterProgramFormats();
        RegisterAnnotationHandler();
        TAnnotationMouseHandler::ErrorReporter = [this](const std::string& M) {
            Errors.push_back(M);
        };
        W.Box->SetZoomMode(zmPercent);
        W.Box->AssignGraphic(*MakeGradient(600, 400));
        W.Box->SetMouseMode(imAnnotate);
    }
    // ExecPropertyDialog is static, so the stub a test installs is cleared here and cannot answer
    // a later test's dialog.
    ~TAnnotateFixture() { TAnnotationMouseHandler::ExecPropertyDialog = {}; }
    // Only valid while the box is in annotate mode: dynamic_cast yields null for any other
    // handler, and the result is dereferenced.
    TAnnotationMouseHandler& Handler() {
        return *dynamic_cast<TAnnotationMouseHandler*>(W.Box->MouseHandler());
    }
    TAnnotationsEditor& Editor() { return Handler().Editor(); }
};

// New marks are placed relative to the scrolled view, in image pixels, and sized in image pixels
// whatever the zoom.
TEST(AnnotationHandler, NewMarksAreOnTheImageAtTheTopLeftOfTheView) {
    TAnnotateFixture f;
    f.W.Box->AddText();
    auto* text = dynamic_cast<TTextMark*>(f.Editor().Marks(0));
    ASSERT_NE(text, nullptr);
    // A text mark starts at image pixels 5..400 by 5..100, with red text, as a child of the
    // display image and not in edit mode.
    EXPECT_EQ(text->MarkRect(), (TRect{5, 5, 400, 100}));
    EXPECT_EQ(text->Font().Color, 0xFF0000u);
    EXPECT_EQ(text->parentWidget(), &f.W.Box->DisplayImage());
    EXPECT_FALSE(text->EditMode());

    f.W.Box->SetZoomPercent(200);
    // At 200% the widget scales the image rect: left 5*2 = 10, top 10, width (400-5)*2 = 790,
    // height (100-5)*2 = 190.
    EXPECT_EQ(text->geometry(), QRect(10, 10, 790, 190));
    f.W.Box->SetHorzScrollPosition(100); // 50 image pixels
    f.W.Box->AddNote();
    // A note is 195x195, normally 5..200 on both axes; scrolled by 50 image pixels it starts at
    // 5+50 = 55 and ends at 250.
    EXPECT_EQ(f.Editor().Marks(1)->MarkRect(), (TRect{55, 5, 250, 200}));
    f.W.Box->AddLine();
    f.W.Box->AddRectangle();
    f.W.Box->AddImage();
    EXPECT_EQ(f.Editor().Count(), 5);
}

TEST(AnnotationHandler, SelectingAndDeletingActOnTheSelectedMark) {
    TAnnotateFixture f;
    f.W.Box->AddNote();
    f.W.Box->AddRectangle();
    TGenericMark* note = f.Editor().Marks(0);
    TGenericMark* rect = f.Editor().Marks(1);
    f.Handler().DeleteClick(); // nothing selected: nothing happens
    EXPECT_EQ(f.Editor().Count(), 2);

    // Selecting puts a mark in edit mode and shows its resizer; selecting another mark takes both
    // away from the first.
    f.Handler().MarkClick(note);
    EXPECT_TRUE(note->EditMode());
    ASSERT_NE(note->Resizer(), nullptr);
    EXPECT_TRUE(note->Resizer()->isVisible());
    f.Handler().MarkClick(rect);
    EXPECT_FALSE(note->EditMode());
    EXPECT_FALSE(note->Resizer()->isVisible());
    // Image pixel (500, 350) lies inside the 600x400 picture and under no mark, so the click
    // clears the selection.
    f.Handler().MouseDown(mbLeft, 0, 500, 350); // on the image: nothing selected
    EXPECT_EQ(f.Handler().SelectedMark(), nullptr);
    EXPECT_FALSE(rect->EditMode());

    f.Handler().MarkClick(rect);
    f.Handler().DeleteClick(); // whichever mark the menu was opened over
    ASSERT_EQ(f.Editor().Count(), 1);
    EXPECT_EQ(f.Editor().Marks(0), note);
    // The deleted mark was the selected one, so nothing is selected now and a second delete leaves
    // the note alone.
    f.Handler().DeleteClick();
    EXPECT_EQ(f.Editor().Count(), 1);
}

// Dragging the resizer by screen pixels moves the mark by those pixels divided by the zoom, and
// the resizer then follows the mark's new geometry.
TEST(AnnotationHandler, ResizerMovesTheMarkInImagePixels) {
    TAnnotateFixture f;
    f.W.Box->SetZoomPercent(200);
    f.W.Box->AddRectangle();
    TGenericMark* mark = f.Editor().Marks(0);
    f.Handler().MarkClick(mark);
    TControlResizer* resizer = mark->Resizer();
    ASSERT_NE(resizer, nullptr);
    EXPECT_EQ(resizer->geometry(), mark->geometry());
    // 40x20 screen pixels at 200% are 20x10 image pixels: the default 5..200 rectangle becomes
    // left 25, top 15, right 220, bottom 210.
    Drag(resizer, QPoint(50, 50), QPoint(90, 70));
    EXPECT_EQ(mark->MarkRect(), (TRect{25, 15, 220, 210}));
    EXPECT_EQ(resizer->geometry(), mark->geometry());
}

TEST(AnnotationHandler, PropertyDialogEditsTheSelectedMark) {
    TAnnotateFixture f;
    f.W.Box->AddLine();
    TLineMark* line = dynamic_cast<TLineMark*>(f.Editor().Marks(0));
    // Nothing is selected, so there is no mark for the dialog to edit.
    f.Handler().PropertiesClick(); // nothing selected
    f.Handler().MarkClick(line);
    // The stub stands in for running the dialog modally: it checks the fields loaded from the line
    // mark (left 10, pen 4), edits them and accepts.
    TAnnotationMouseHandler::ExecPropertyDialog = [](TAnnotationsPropertyDialog& D) {
        EXPECT_EQ(D.PageControl->currentWidget(), D.TabSheetLine);
        EXPECT_EQ(D.EditLeft->text(), "10");
        EXPECT_EQ(D.EditLinePen->text(), "4");
        D.SetShapeColor(0xFF0000);
        D.EditRight->setText("300");
        D.EditLinePen->setText("9");
        // Button 1 of the direction group becomes LineDirection 1 once the dialog is saved back
        // into the mark.
        D.LineRGButtons->button(1)->setChecked(true);
        return int(QDialog::Accepted);
    };
    f.Handler().PropertiesClick();
    EXPECT_EQ(line->MarkColor(), 0xFF0000u);
    EXPECT_EQ(line->MarkRect(), (TRect{10, 10, 300, 200}));
    EXPECT_EQ(line->PenWidth(), 9);
    EXPECT_EQ(line->LineDirection(), 1);

    // A pen field that is no number changes nothing at all.
    TAnnotationMouseHandler::ExecPropertyDialog = [](TAnnotationsPropertyDialog& D) {
        // Colour and left are changed as well, but the empty pen field makes the whole save fail:
        // the error is reported and the mark keeps its earlier colour and left edge.
        D.SetShapeColor(0x00FF00);
        D.EditLeft->setText("20");
        D.EditLinePen->setText("");
        return int(QDialog::Accepted);
    };
    f.Handler().PropertiesClick();
    EXPECT_EQ(f.Errors, std::vector<std::string>{"'' is not a valid integer value"});
    EXPECT_EQ(line->MarkColor(), 0xFF0000u);
    EXPECT_EQ(line->MarkRect().Left, 10);
}

TEST(AnnotationHandler, DialogTextFontAndPictureSizes) {
    RegisterProgramFormats();
    TAnnotationsEditor editor;
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect({0, 0, 50, 50});
    TAnnotationsPropertyDialog dialog;
    dialog.LoadFromMark(*note);
    // FontDescription joins the name, the size and then each style that is set, in a fixed order,
    // as the next lines show.
    EXPECT_EQ(dialog.EditFont->text(), "Arial, 12");
    TFont font = note->Font();
    font.Bold = font.Italic = font.Underline = font.StrikeOut = true;
    EXPECT_EQ(TAnnotationsPropertyDialog::FontDescription(font),
              "Arial, 12, Bold, Italic, Underline, Strikeout");
    dialog.show();
    // Return activates the dialog's default button, and the dialog accepts because every numeric
    // field parses.
    QTest::keyClick(dialog.CheckBoxVisible, Qt::Key_Return); // OK: every field is a number
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    dialog.MemoText->setPlainText("one\ntwo");
    dialog.SaveToMark(*note);
    // Saving turns each line break of the memo into CR LF and ends the text with one more CR LF.
    EXPECT_EQ(note->Text(), "one\r\ntwo\r\n");

    QTemporaryDir dir;
    struct TCase {
        int W, H, StoredW, StoredH;
    } cases[] = {{400, 300, 191, 191}, {100, 50, 100, 50}};
    for (const TCase& c : cases) {
        const std::string file = dir.filePath("p.bmp").toStdString();
        SaveGraphicToFile(*MakeGradient(c.W, c.H), file);
        TImageMark* image = editor.AddImage();
        image->SetMarkRect({10, 10, 200, 200});
        TAnnotationsPropertyDialog d;
        d.LoadFromMark(*image);
        EXPECT_EQ(d.PageControl->currentWidget(), d.TabSheetImage);
        // The static file-chooser hook returns the just-written bitmap, so ButtonLoadClick loads
        // it without a file dialog.
        TAnnotationsPropertyDialog::ChoosePictureFile = [&](std::string& Name) {
            Name = file;
            return true;
        };
        d.ButtonLoadClick();
        d.SaveToMark(*image);
        const QImage stored = image->CreateBitmap().Image;
        EXPECT_EQ(stored.size(), QSize(c.StoredW, c.StoredH));
        // Clearing and saving again leaves the image mark with no picture at all.
        d.ButtonClearClick();
        d.SaveToMark(*image);
        EXPECT_FALSE(image->HasPicture());
    }
}

TEST(AnnotationHandler, StringSurvivesModeChangesAndTravelsInTiffFiles) {
    TAnnotateFixture f;
    f.W.Box->AddNote();
    f.W.Box->AddImage();
    TDibGraphic picture;
    picture.NewImage(3, 2, ifTrueColor, nullptr, 96, 96);
    picture.Fill(0x123456);
    // The image mark is given a 3x2 picture so that the saved string also carries picture data.
    dynamic_cast<TImageMark*>(f.Editor().Marks(1))->SetPicture(picture.SaveToDib());
    const std::string saved = f.W.Box->Annotations();
    ASSERT_FALSE(saved.empty());

    // Leaving annotate mode keeps the string; coming back rebuilds the same two marks from it.
    f.W.Box->SetMouseMode(imDrag);
    EXPECT_EQ(f.W.Box->Annotations(), saved);
    f.W.Box->SetMouseMode(imAnnotate);
    EXPECT_EQ(f.Editor().Count(), 2);
    EXPECT_EQ(f.W.Box->Annotations(), saved);

    QTemporaryDir dir;
    const std::string file = dir.filePath("marks.tif").toStdString();
    // The annotation string is written into the TIFF file; Clear empties the editor, and loading
    // the page reads the marks back unchanged.
    f.W.Box->SaveToFile(file);
    f.W.Box->Clear();
    EXPECT_EQ(f.Editor().Count(), 0);
    f.W.Box->LoadPage(file, 1);
    EXPECT_EQ(f.Editor().Count(), 2);
    EXPECT_EQ(f.W.Box->Annotations(), saved);
    EXPECT_TRUE(f.Errors.empty());
}

// The string announces three marks: a rectangle and a line are read whole, and the third stops at
// "(x)".
TEST(AnnotationHandler, DamagedStringOpensTheImageWithTheMarksBeforeTheError) {
    TAnnotateFixture f;
    QTemporaryDir dir;
    const std::string file = dir.filePath("damaged.tif").toStdString();
    SaveGraphicToFile(*MakeGradient(120, 80), file,
                      "(3)(2)(1)(1)(9)(9)(1)(0)(1)(1)(4)(3)(0)(0)(50)(50)(1)(0)(4)(2)(2)(x)");
    // The bad string does not stop the page from loading: the file name, the 120-pixel width and
    // the shown image all come through.
    f.W.Box->LoadPage(file, 1);
    EXPECT_EQ(f.W.Box->FileName(), file);
    EXPECT_EQ(f.W.Box->Graphic().Width(), 120);
    EXPECT_TRUE(f.W.Box->DisplayImage().isVisible());
    ASSERT_EQ(f.Editor().Count(), 2);
    EXPECT_TRUE(f.Editor().Marks(1)->isVisible());
    EXPECT_EQ(f.Errors, std::vector<std::string>{"'x' is not a valid integer value"});
    // Switching modes reports no second error and still shows the two marks read before it.
    f.W.Box->SetMouseMode(imDrag);
    f.W.Box->SetMouseMode(imAnnotate);
    EXPECT_EQ(f.Errors.size(), 1u);
    EXPECT_EQ(f.Editor().Count(), 2);
}

TEST(AnnotationHandler, BurningInAfterScrollingUsesImagePositions) {
    TAnnotateFixture f;
    f.W.Box->SetHorzScrollPosition(100);
    f.W.Box->SetVertScrollPosition(50);
    f.W.Box->AddRectangle();
    TRectangleMark* rect = dynamic_cast<TRectangleMark*>(f.Editor().Marks(0));
    // With highlight off the burnt pixels are exactly the mark colour, as the checks below expect.
    rect->SetHighlight(false);
    rect->SetMarkColor(0x0000FF);
    EXPECT_EQ(rect->MarkRect(), (TRect{105, 55, 300, 250}));
    const auto before = MakeGradient(600, 400);
    // Burning in clears every mark and the string; pixels 105..299 and 55..249 turn blue, while
    // column 104 and column 300 keep the gradient, so right and bottom are exclusive.
    f.W.Box->MakeAnnotationsPermanent();
    EXPECT_EQ(f.Editor().Count(), 0);
    EXPECT_EQ(f.W.Box->Annotations(), "");
    const TDibGraphic& g = f.W.Box->Graphic();
    EXPECT_EQ(g.GetPixel(104, 55), before->GetPixel(104, 55));
    EXPECT_EQ(g.GetPixel(105, 55), 0x0000FFu);
    EXPECT_EQ(g.GetPixel(299, 249), 0x0000FFu);
    EXPECT_EQ(g.GetPixel(300, 249), before->GetPixel(300, 249));
}

TEST(AnnotationHandler, HiddenMarksShowAgainAtTheNextZoomAndHideWhenCentred) {
    TAnnotateFixture f;
    f.W.Box->AddNote();
    TGenericMark* note = f.Editor().Marks(0);
    note->SetMarkVisible(false);
    EXPECT_FALSE(note->isVisible());
    // A zoom change shows the hidden note again; centring the image then hides it.
    f.W.Box->SetZoomPercent(50);
    EXPECT_TRUE(note->isVisible());
    f.W.Box->SetCentered(true);
    EXPECT_FALSE(note->isVisible());
}

} // namespace
