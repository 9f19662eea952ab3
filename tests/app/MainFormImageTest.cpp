// The View, Image and Annotate menus of the main window and their three dialogs,
// driven through the menu actions; modal dialogs and prompts are answered from the
// event loop they run.
#include "MainFormFixture.h"
#include "app/Application.h"
#include "app/CropForm.h"
#include "app/FormatConversionForm.h"
#include "app/LvMainForm.h"
#include "app/ResizeForm.h"
#include "imaging/DibGraphic.h"
#include "imaging/transforms/BrightnessTransform.h"
#include "imaging/transforms/ContrastTransform.h"
#include "imaging/transforms/ConvertToGrayTransform.h"
#include "imaging/transforms/ConvolutionTransform.h"
#include "imaging/transforms/CropTransform.h"
#include "imaging/transforms/FlipTransform.h"
#include "imaging/transforms/GammaTransform.h"
#include "imaging/transforms/ImageFormatTransform.h"
#include "imaging/transforms/NegativeTransform.h"
#include "imaging/transforms/ResizeTransform.h"
#include "imaging/transforms/RotateTransform.h"
#include "platform/AutoRun.h"
#include "viewer/ImageScrollBox.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace testing_app;

namespace {

// A picture whose pixels all differ, so that any misplaced or mis-coloured pixel shows.
std::unique_ptr<TDibGraphic> Picture(int Width, int Height, TImageFormat Format = ifTrueColor) {
    auto picture = std::make_unique<TDibGraphic>();
    // The image is always made in true colour at 96 dpi and filled pixel by pixel first, so every
    // format starts from the same colours.
    picture->NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            picture->SetPixel(x, y, TColor((x * 5) << 16 | (y * 9 % 256) << 8 | (x * y) % 256));
    // Any other format is reached by conversion with Quantize and Dither off, the same settings
    // the format-conversion cases with both boxes unchecked use.
    if (Format != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = Format;
        convert.Quantize = false;
        convert.Dither = false;
        convert.Apply(*picture);
    }
    return picture;
}

// Transform applied directly to a copy of Source: what the command must have produced.
std::unique_ptr<TDibGraphic> Expected(const TDibGraphic& Source, TImageTransform& Transform) {
    // ApplyOnDest writes into a fresh graphic and leaves the const Source alone, so one original
    // can serve as the start of many cases.
    auto result = std::make_unique<TDibGraphic>();
    Transform.ApplyOnDest(Source, *result);
    return result;
}

::testing::AssertionResult SameImage(const TDibGraphic& Actual, const TDibGraphic& Wanted) {
    // Size and format are compared before any pixel, so the pixel loop never reads past the
    // smaller image, and a mismatch reports both sizes and formats.
    if (Actual.Width() != Wanted.Width() || Actual.Height() != Wanted.Height() ||
        Actual.ImageFormat() != Wanted.ImageFormat())
        return ::testing::AssertionFailure()
               << Actual.Width() << "x" << Actual.Height() << " format "
               << int(Actual.ImageFormat()) << ", wanted " << Wanted.Width() << "x"
               << Wanted.Height() << " format " << int(Wanted.ImageFormat());
    // Stops at the first differing pixel and reports its position and both values in hex.
    for (int y = 0; y < Actual.Height(); ++y)
        for (int x = 0; x < Actual.Width(); ++x)
            if (Actual.GetPixel(x, y) != Wanted.GetPixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex
                       << Actual.GetPixel(x, y) << ", wanted " << Wanted.GetPixel(x, y);
    return ::testing::AssertionSuccess();
}

// Runs Answer on the next modal dialog once it is up (the command shows it with exec).
void WhenModal(std::function<void(QWidget*)> Answer) {
    // A zero-delay timer runs in the nested event loop that the command's exec starts. If the
    // dialog is not up yet, the check re-queues itself and tries again. It must therefore be armed
    // before Trigger, which blocks until the dialog closes.
    QTimer::singleShot(0, [Answer] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            Answer(dialog);
        else
            WhenModal(Answer);
    });
}

void AnswerPrompt(const QString& Text) {
    WhenModal([Text](QWidget* Dialog) {
        // Prompts are QInputDialog instances; any other modal widget fails the test inside the
        // callback.
        auto* prompt = qobject_cast<QInputDialog*>(Dialog);
        ASSERT_NE(prompt, nullptr);
        // Setting the text and accepting makes the command read it exactly as if it had been
        // typed.
        prompt->setTextValue(Text);
        prompt->accept();
    });
}

// Fill sets the dialog's controls before it closes; Accept false closes it with reject, as the
// Cancel button would.
template <typename TForm> void AnswerForm(std::function<void(TForm&)> Fill, bool Accept = true) {
    WhenModal([Fill, Accept](QWidget* Dialog) {
        // dynamic_cast checks that the modal widget is the dialog class the command was expected
        // to open.
        auto* form = dynamic_cast<TForm*>(Dialog);
        ASSERT_NE(form, nullptr);
        Fill(*form);
        if (Accept)
            form->accept();
        else
            form->reject();
    });
}

// Records what the Annotate commands forward; burning in paints the top-left pixel.
struct TAnnotationLog {
    // Names of the forwarded calls, in the order they arrive.
    QStringList Calls;
};
// Global because the handler factory gets only the scroll box and cannot reach the fixture; it is
// set in SetUp before the form exists.
TAnnotationLog* g_AnnotationLog = nullptr;

class TFakeAnnotations : public TAnnotationHandlerBase {
public:
    using TAnnotationHandlerBase::TAnnotationHandlerBase;
    // No annotations are stored or loaded, so the handler's only effects are the logged calls and
    // the burn-in pixel.
    std::string AnnotationString() override { return ""; }
    void LoadAnnotations(const std::string&) override {}
    void AddNote() override { g_AnnotationLog->Calls << "Note"; }
    void AddText() override { g_AnnotationLog->Calls << "Text"; }
    void AddRectangle() override { g_AnnotationLog->Calls << "Rectangle"; }
    void AddLine() override { g_AnnotationLog->Calls << "Line"; }
    void AddImage() override { g_AnnotationLog->Calls << "Image"; }
    void BurnIn() override {
        g_AnnotationLog->Calls << "BurnIn";
        // The image change lets the test tell the state after burn-in from the undo copy, which
        // must still equal the original.
        ScrollBox().Graphic().SetPixel(0, 0, 0xFF0000);
    }
};

// Each test gets a fresh main window whose scroll box uses the fake annotation handler, with the
// exception messages collected in Shown.
class MainFormImage : public TMainFormFixture {
protected:
    TAnnotationLog Annotations;

    void SetUp() override {
        // The log and the factory are installed before StartForm, so the scroll box that the form
        // creates picks up the fake handler.
        g_AnnotationLog = &Annotations;
        TImageScrollBox::AnnotationHandlerFactory = [](TImageScrollBox& Box) {
            return new TFakeAnnotations(Box);
        };
        TMainFormFixture::SetUp();
        StartForm();
    }
    void TearDown() override {
        // The base destroys the form first; only then are the factory and the log pointer cleared,
        // so no handler is left alive pointing at a null log.
        TMainFormFixture::TearDown();
        TImageScrollBox::AnnotationHandlerFactory = nullptr;
        g_AnnotationLog = nullptr;
    }

    // The graphic the scroll box displays, which is the one the Image commands change.
    TDibGraphic& Image() { return Form->ImageScrollBox->Graphic(); }

    // Chooses Item as the user would: with the command states brought up to date first.
    void Trigger(QAction* Item) {
        // Enabled states are recomputed first; the assertion turns a disabled command into a
        // failure instead of a trigger that silently does nothing.
        Form->UpdateCommands();
        ASSERT_TRUE(Item->isEnabled()) << Item->text().toStdString();
        Item->trigger();
    }

    // Shows Source as the displayed image, not modified, with no undo copy.
    void Show(const TDibGraphic& Source) {
        // Clearing Modified and freeing the undo image means that whatever the test finds in
        // either afterwards was put there by the next command alone.
        Form->ImageScrollBox->AssignGraphic(Source);
        Form->Modified = false;
        ASSERT_TRUE(Form->UndoGraphic);
        Form->UndoGraphic->FreeImage();
    }
};

TEST_F(MainFormImage, MenusCarryTheirCaptionsInOrder) {
    // Separators are listed as "-" so that each menu's layout can be compared as one list.
    auto captions = [](QMenu* Menu) {
        QStringList list;
        for (QAction* action : Menu->actions())
            list << (action->isSeparator() ? "-" : action->text());
        return list;
    };
    QStringList bar;
    for (QAction* action : Form->menuBar()->actions())
        bar << action->text();
    // Only the three menus starting at &View are checked, wherever &View sits on the bar, and they
    // must be adjacent in that order.
    EXPECT_EQ(bar.mid(bar.indexOf("&View"), 3), QStringList({"&View", "&Image", "Annotate"}));
    EXPECT_EQ(captions(Form->View1),
              QStringList({"Ant&i aliased", "&Centered", "Mouse Mode", "-", "&Actual Size",
                           "&Full Page", "Fit &Width", "Fit &Height", "-", "A&nimated"}));
    EXPECT_EQ(captions(Form->MouseModeMenu),
              QStringList({"&Drag", "&Quick Select", "&Annotate", "&Select"}));
    EXPECT_EQ(captions(Form->Image1),
              QStringList({"&Rotate", "&Flip", "&Negative", "&Crop ...", "&Sharpen", "S&mooth",
                           "&Brightness", "&Contrast", "E&dge Detection", "&Emboss", "&Gamma ...",
                           "Convert to Gra&y", "F&ormat Conversion ...", "Resi&ze ..."}));
    EXPECT_EQ(captions(Form->RotateMenu),
              QStringList({"&90  Degrees", "&180 Degrees", "270 Degrees", "&Arbitrary"}));
    EXPECT_EQ(captions(Form->FlipMenu), QStringList({"&Horizontal", "&Vertical"}));
    EXPECT_EQ(captions(Form->BrightnessMenu), QStringList({"&Increase", "&Decrease"}));
    EXPECT_EQ(captions(Form->ContrastMenu), QStringList({"&Increase", "&Decrease"}));
    EXPECT_EQ(captions(Form->Annotate1),
              QStringList({"Add &Note", "Add &Rectangle", "Add &Line", "Add &Text", "Add &Image",
                           "-", "Make &annotations permanent"}));
}

TEST_F(MainFormImage, MouseModeItemsShowExactlyOneCheckMark) {
    QAction* const modes[] = {Form->DragMenu, Form->QuickSelectMenu, Form->AnnotateMenu,
                              Form->SelectMenu};
    // Collects every checked mode item, so the comparison with a one-item list proves exactly one
    // check mark.
    auto checked = [&] {
        std::vector<QAction*> on;
        for (QAction* mode : modes)
            if (mode->isChecked())
                on.push_back(mode);
        return on;
    };
    // A new window starts in annotate mode.
    EXPECT_EQ(checked(), std::vector<QAction*>{Form->AnnotateMenu});
    EXPECT_EQ(Form->ImageScrollBox->MouseMode(), imAnnotate);

    // Including a second click on the item already checked.
    const std::pair<QAction*, TImageMouseMode> steps[] = {{Form->DragMenu, imDrag},
                                                          {Form->DragMenu, imDrag},
                                                          {Form->QuickSelectMenu, imQuickSelect},
                                                          {Form->SelectMenu, imRubberband},
                                                          {Form->AnnotateMenu, imAnnotate},
                                                          {Form->SelectMenu, imRubberband}};
    // Each step checks both the menu check marks and the mode the scroll box actually uses. The
    // repeated Drag click must keep Drag checked rather than toggle it off.
    for (const auto& [item, mode] : steps) {
        Trigger(item);
        EXPECT_EQ(checked(), std::vector<QAction*>{item}) << item->text().toStdString();
        EXPECT_EQ(Form->ImageScrollBox->MouseMode(), mode) << item->text().toStdString();
    }
    // The last step chose Select, so the box must now hold the rubberband handler with its
    // Marching flag set.
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(Form->ImageScrollBox->MouseHandler());
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->Marching());
    // An empty Shown means the central exception handler reported nothing during the test.
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, ViewItemsReachTheScrollBox) {
    TImageScrollBox& box = *Form->ImageScrollBox;
    // Round 1 switches both toggles on and round 2 off again; after each trigger the check mark
    // and the scroll box setting must agree.
    for (int round = 1; round <= 2; ++round) {
        const bool on = round == 1;
        Trigger(Form->AntiAliasedMenu);
        EXPECT_EQ(Form->AntiAliasedMenu->isChecked(), on);
        EXPECT_EQ(box.AntiAliased(), on);
        Trigger(Form->CenteredMenu);
        EXPECT_EQ(Form->CenteredMenu->isChecked(), on);
        EXPECT_EQ(box.Centered(), on);
    }

    // Each zoom item is chosen in turn, so each one is switched to from a different mode, ending
    // at actual size.
    const std::pair<QAction*, TZoomMode> zooms[] = {{Form->FullPageMenu, zmFullPage},
                                                    {Form->FitWidthMenu, zmFitWidth},
                                                    {Form->FitHeightMenu, zmFitHeight},
                                                    {Form->ActualSizeMenu, zmOriginalSize}};
    for (const auto& [item, mode] : zooms) {
        Trigger(item);
        EXPECT_EQ(box.ZoomMode(), mode) << item->text().toStdString();
    }

    // One picture plus two added frames gives three frames, so the scroll box has more than one
    // frame before Animated is chosen.
    auto frames = Picture(20, 10);
    for (int i = 0; i < 2; ++i)
        frames->AddFrame(Picture(20, 10));
    Show(*frames);
    ASSERT_GT(box.FrameCount(), 1);
    Trigger(Form->AnimatedMenu);
    EXPECT_TRUE(Form->AnimatedMenu->isChecked());
    EXPECT_TRUE(box.Animated());
    Trigger(Form->AnimatedMenu);
    EXPECT_FALSE(Form->AnimatedMenu->isChecked());
    EXPECT_FALSE(box.Animated());
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, RotateThenUndoGivesTheOriginalBack) {
    const auto original = Picture(30, 20);
    Show(*original);
    // After the command the undo copy must hold the original and Modified must be set.
    Trigger(Form->Rotate90Menu);
    TRotateTransform quarter;
    quarter.Angle = 90;
    EXPECT_TRUE(SameImage(Image(), *Expected(*original, quarter)));
    EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
    EXPECT_TRUE(Form->Modified);

    Trigger(Form->UndoMenu);
    EXPECT_TRUE(SameImage(Image(), *original));
    // After an undo, the refreshed command states must show nothing left to undo.
    Form->UpdateCommands();
    EXPECT_FALSE(Form->UndoMenu->isEnabled());

    // Only the last of two commands can be undone.
    Trigger(Form->Rotate90Menu);
    Trigger(Form->Rotate90Menu);
    // The second rotation replaces the undo copy with the once-rotated image, so undo goes back to
    // 90 degrees rather than to the original.
    Trigger(Form->UndoMenu);
    EXPECT_TRUE(SameImage(Image(), *Expected(*original, quarter)));
    EXPECT_TRUE(Shown.isEmpty());
}

// Commands without a prompt: each must give what its transform, with the parameters
// the command sets, gives on a copy, and keep the image as it was for Undo.
TEST_F(MainFormImage, FixedCommandsApplyTheirTransform) {
    // Items are pointers to members, read from the current Form when each case runs; Make builds a
    // fresh transform with the parameters the command must use.
    struct {
        QAction* TLVMainForm::*Item;
        std::function<std::unique_ptr<TImageTransform>()> Make;
    } const cases[] = {
        {&TLVMainForm::Rotate180Menu,
         [] {
             auto t = std::make_unique<TRotateTransform>();
             t->Angle = 180;
             return t;
         }},
        {&TLVMainForm::Rotate270Menu,
         [] {
             auto t = std::make_unique<TRotateTransform>();
             t->Angle = 270;
             return t;
         }},
        {&TLVMainForm::FlipHorizontalMenu,
         [] { return std::make_unique<TFlipHorizontalTransform>(); }},
        {&TLVMainForm::FlipVerticalMenu, [] { return std::make_unique<TFlipVerticalTransform>(); }},
        {&TLVMainForm::NegativeMenu, [] { return std::make_unique<TNegativeTransform>(); }},
        {&TLVMainForm::SharpenMenu, [] { return std::make_unique<TSharpenTransform>(); }},
        {&TLVMainForm::SmoothMenu, [] { return std::make_unique<TSmoothTransform>(); }},
        {&TLVMainForm::IncreaseBrightnessMenu,
         [] {
             auto t = std::make_unique<TBrightnessTransform>();
             // The brightness commands step by 3 percent up or down.
             t->SetPercent(3);
             return t;
         }},
        {&TLVMainForm::DecreaseBrightnessMenu,
         [] {
             auto t = std::make_unique<TBrightnessTransform>();
             t->SetPercent(-3);
             return t;
         }},
        {&TLVMainForm::IncreaseContrastMenu,
         [] {
             auto t = std::make_unique<TContrastTransform>();
             t->Increase = true;
             return t;
         }},
        {&TLVMainForm::DecreaseContrastMenu,
         [] {
             auto t = std::make_unique<TContrastTransform>();
             t->Increase = false;
             return t;
         }},
        {&TLVMainForm::EdgeDetectionMenu, [] { return std::make_unique<TEdgeTransform>(); }},
        {&TLVMainForm::EmbossMenu, [] { return std::make_unique<TEmbossTransform>(); }},
        {&TLVMainForm::ConvertToGrayMenu,
         [] { return std::make_unique<TConvertToGrayTransform>(); }},
    };
    // Show before each case resets the image, the undo copy and Modified, so every command starts
    // from the same picture.
    const auto original = Picture(23, 17);
    for (const auto& c : cases) {
        QAction* item = Form.get()->*c.Item;
        SCOPED_TRACE(item->text().toStdString());
        Show(*original);
        Trigger(item);
        EXPECT_TRUE(SameImage(Image(), *Expected(*original, *c.Make())));
        EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
        EXPECT_TRUE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, PromptsGiveTheTypedValue) {
    struct {
        QAction* TLVMainForm::*Item;
        const char* Typed;
        std::function<std::unique_ptr<TImageTransform>()> Make;
    } const cases[] = {
        {&TLVMainForm::RotateArbitraryMenu, " -45 ",
         [] {
             auto t = std::make_unique<TRotateTransform>();
             t->Angle = -45;
             return t;
         }},
        {&TLVMainForm::GammaMenu, "2.5",
         [] {
             auto t = std::make_unique<TGammaTransform>();
             t->SetGamma(2.5);
             return t;
         }},
        // Beyond the range: the transform keeps it at 7.0.
        {&TLVMainForm::GammaMenu, "10",
         [] {
             auto t = std::make_unique<TGammaTransform>();
             t->SetGamma(7.0);
             return t;
         }},
    };
    const auto original = Picture(25, 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Show(*original);
        // The answer is queued before Trigger, because Trigger does not return until the prompt
        // has closed.
        AnswerPrompt(c.Typed);
        Trigger(Form.get()->*c.Item);
        EXPECT_TRUE(SameImage(Image(), *Expected(*original, *c.Make())));
        EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
        EXPECT_TRUE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, PromptsOfferTheirCaptionAndInitialValue) {
    struct {
        QAction* TLVMainForm::*Item;
        const char *Caption, *Label, *Initial;
    } const cases[] = {{&TLVMainForm::RotateArbitraryMenu, "Rotate", "Rotation Angle", "45"},
                       {&TLVMainForm::GammaMenu, "Gamma", "Gamma value (0.1 - 7.0)", "1.0"}};
    const auto original = Picture(12, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        Show(*original);
        QString caption, label, initial;
        // The callback runs inside Trigger's nested loop, so the captured caption, label and
        // initial text are filled in by the time Trigger returns.
        WhenModal([&](QWidget* Dialog) {
            auto* prompt = qobject_cast<QInputDialog*>(Dialog);
            ASSERT_NE(prompt, nullptr);
            caption = prompt->windowTitle();
            label = prompt->labelText();
            initial = prompt->textValue();
            // Rejecting the prompt stands for the user pressing Cancel.
            prompt->reject();
        });
        Trigger(Form.get()->*c.Item);
        EXPECT_EQ(caption, c.Caption);
        EXPECT_EQ(label, c.Label);
        EXPECT_EQ(initial, c.Initial);
        // Cancel: nothing changed, nothing shown.
        EXPECT_TRUE(SameImage(Image(), *original));
        EXPECT_TRUE(Form->UndoGraphic->IsEmpty());
        EXPECT_FALSE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, CropCutsTheFourMargins) {
    const auto original = Picture(100, 50);
    Show(*original);
    // A margin of 10 on every side of a 100 by 50 image leaves 100 - 10 - 10 = 80 by 50 - 10 - 10
    // = 30.
    AnswerForm<TCropForm>([](TCropForm& Crop) {
        for (QLineEdit* edit : {Crop.LeftFld, Crop.TopFld, Crop.RightFld, Crop.BottomFld})
            edit->setText("10");
    });
    Trigger(Form->CropMenu);
    TCropTransform crop;
    crop.Left = crop.Top = crop.Right = crop.Bottom = 10;
    EXPECT_EQ(Image().Width(), 80);
    EXPECT_EQ(Image().Height(), 30);
    EXPECT_TRUE(SameImage(Image(), *Expected(*original, crop)));
    EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));

    // The dialog's own zeros: an unchanged copy, and the image counts as modified.
    Show(*original);
    // The dialog opens with 0 in every field again rather than keeping the 10s from the first
    // crop; accepting the zeros is checked below.
    AnswerForm<TCropForm>([](TCropForm& Crop) {
        for (QLineEdit* edit : {Crop.LeftFld, Crop.TopFld, Crop.RightFld, Crop.BottomFld})
            EXPECT_EQ(edit->text(), "0");
    });
    Trigger(Form->CropMenu);
    EXPECT_TRUE(SameImage(Image(), *original));
    EXPECT_TRUE(Form->Modified);
    EXPECT_TRUE(Shown.isEmpty());
}

// A mistyped number stops the command with the conversion message before the undo
// copy is taken: image, undo copy and Modified stay as the last command left them.
TEST_F(MainFormImage, MistypedNumbersChangeNothing) {
    struct {
        const char* Name;
        std::function<void()> Answer;
        QAction* TLVMainForm::*Item;
        const char* Message;
    } const cases[] = {
        {"angle", [] { AnswerPrompt("abc"); }, &TLVMainForm::RotateArbitraryMenu,
         "'abc' is not a valid floating point value"},
        {"empty gamma", [] { AnswerPrompt(""); }, &TLVMainForm::GammaMenu,
         "'' is not a valid floating point value"},
        {"gamma", [] { AnswerPrompt("1.2.3"); }, &TLVMainForm::GammaMenu,
         "'1.2.3' is not a valid floating point value"},
        {"crop",
         [] { AnswerForm<TCropForm>([](TCropForm& Crop) { Crop.BottomFld->setText("1O"); }); },
         &TLVMainForm::CropMenu, "'1O' is not a valid integer value"},
        {"resize",
         [] {
             // A fractional width is refused because the size fields take integers only.
             AnswerForm<TResizeForm>([](TResizeForm& Resize) { Resize.WidthFld->setText("12.5"); });
         },
         &TLVMainForm::ResizeMenu, "'12.5' is not a valid integer value"},
    };
    const auto original = Picture(30, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(*original);
        // Negative leaves the original as the undo copy, which the failed command must not
        // replace.
        Trigger(Form->NegativeMenu); // leaves an undo copy that must survive
        // A snapshot of the negated image as it is now, to compare against after the failed
        // command.
        const auto shown = Picture(1, 1);
        shown->Assign(&Image());
        // Clearing Modified and Shown leaves only the failed command's effects to check.
        Form->Modified = false;
        Shown.clear();

        c.Answer();
        Trigger(Form.get()->*c.Item);
        // Exactly one message must reach the central handler: the conversion error that quotes the
        // typed text.
        EXPECT_EQ(Shown, QStringList{c.Message});
        EXPECT_TRUE(SameImage(Image(), *shown));
        EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
        EXPECT_FALSE(Form->Modified);
    }
}

TEST_F(MainFormImage, CancelInADialogEndsSilently) {
    struct {
        const char* Name;
        std::function<void()> Answer;
        QAction* TLVMainForm::*Item;
    } const cases[] = {
        {"crop", [] { AnswerForm<TCropForm>([](TCropForm&) {}, false); }, &TLVMainForm::CropMenu},
        {"resize", [] { AnswerForm<TResizeForm>([](TResizeForm&) {}, false); },
         &TLVMainForm::ResizeMenu},
        {"format", [] { AnswerForm<TFormatConversionForm>([](TFormatConversionForm&) {}, false); },
         &TLVMainForm::FormatConversionMenu},
    };
    const auto original = Picture(30, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(*original);
        // Each dialog is answered with reject without touching any control.
        c.Answer();
        Trigger(Form.get()->*c.Item);
        EXPECT_TRUE(SameImage(Image(), *original));
        // Cancelling must not take an undo copy or mark the image modified.
        EXPECT_TRUE(Form->UndoGraphic->IsEmpty());
        EXPECT_FALSE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, FormatConversionOffersEveryFormatButTheImagesOwn) {
    struct {
        TImageFormat Source;
        int Check; // radio to check, -1 for none
        bool Quantize, Dither;
        TImageFormat Target;
    } const cases[] = {
        // Nothing chosen on a true-colour image: converted to true colour again.
        {ifTrueColor, -1, false, false, ifTrueColor},
        {ifTrueColor, ifColor16, true, true, ifColor16},
        {ifTrueColor, ifColor256, false, true, ifColor256},
        {ifGray256, ifBlackWhite, false, false, ifBlackWhite},
        {ifColor16, ifTrueColor, false, false, ifTrueColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Source) << " to " << int(c.Target));
        // The original is converted to the case's source format, so the dialog sees that format as
        // the image's own.
        const auto original = Picture(21, 13, c.Source);
        Show(*original);
        AnswerForm<TFormatConversionForm>([&c](TFormatConversionForm& Conversion) {
            // Every format radio from ifBlackWhite to ifTrueColor is checked: only the image's own
            // format is disabled, and none starts checked.
            for (int f = ifBlackWhite; f <= ifTrueColor; ++f) {
                QRadioButton* radio = Conversion.FormatRB(TImageFormat(f));
                EXPECT_EQ(radio->isEnabled(), f != c.Source) << f;
                EXPECT_FALSE(radio->isChecked()) << f;
            }
            EXPECT_FALSE(Conversion.DitherCB->isChecked());
            EXPECT_FALSE(Conversion.QuantizeCB->isChecked());
            // With Check at -1 no radio is checked, and the chosen format then falls back to true
            // colour, which is why the first case expects ifTrueColor.
            if (c.Check >= 0)
                Conversion.FormatRB(TImageFormat(c.Check))->setChecked(true);
            Conversion.QuantizeCB->setChecked(c.Quantize);
            Conversion.DitherCB->setChecked(c.Dither);
        });
        // The expected image uses the same target, Quantize and Dither as the dialog was given, so
        // all three settings must reach the transform.
        Trigger(Form->FormatConversionMenu);
        TImageFormatTransform convert;
        convert.TargetFormat = c.Target;
        convert.Quantize = c.Quantize;
        convert.Dither = c.Dither;
        EXPECT_TRUE(SameImage(Image(), *Expected(*original, convert)));
        EXPECT_EQ(Image().ImageFormat(), c.Target);
        EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
        EXPECT_TRUE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, ResizeUsesTheListsOnlyWhenInterpolated) {
    struct {
        bool Interpolated;
        int Filter, DestFormat;
        bool WantOverride; // DestFormat must reach the transform
    } const cases[] = {
        // Unchecked: the lists are ignored whatever they show.
        {false, 3, ifBlackWhite, false},
        {true, 2, ifGray256, true},
        // The image's own format is no override.
        {true, 5, ifColor256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Interpolated << " " << c.Filter);
        const auto original = Picture(40, 30, ifColor256);
        Show(*original);
        // The dialog opens with the image's size, the format list set to the image's format (list
        // indices follow the format values), the first filter, and interpolation off.
        AnswerForm<TResizeForm>([&c](TResizeForm& Resize) {
            EXPECT_EQ(Resize.WidthFld->text(), "40");
            EXPECT_EQ(Resize.HeightFld->text(), "30");
            EXPECT_EQ(Resize.DestFormatCB->currentIndex(), ifColor256);
            EXPECT_EQ(Resize.FilterCB->currentIndex(), 0);
            EXPECT_FALSE(Resize.InterpolatedCB->isChecked());
            Resize.FilterCB->setCurrentIndex(c.Filter);
            Resize.DestFormatCB->setCurrentIndex(c.DestFormat);
            Resize.InterpolatedCB->setChecked(c.Interpolated);
            Resize.WidthFld->setText("57");
            // The leading blank in " 19" must still give a height of 19.
            Resize.HeightFld->setText(" 19");
        });
        Trigger(Form->ResizeMenu);
        TResizeTransform wanted;
        wanted.Interpolated = c.Interpolated;
        // The filter is passed on only when interpolation is on; otherwise the transform keeps its
        // default.
        if (c.Interpolated)
            wanted.Filter = uint8_t(c.Filter);
        // The format from the list always reaches the expected transform, and the case's
        // WantOverride says whether it is marked as an override.
        wanted.OverrideDestFormat = c.WantOverride;
        wanted.DestFormat = TImageFormat(c.DestFormat);
        wanted.Width = 57;
        wanted.Height = 19;
        EXPECT_TRUE(SameImage(Image(), *Expected(*original, wanted)));
        EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
        EXPECT_TRUE(Form->Modified);
    }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MainFormImage, AnnotateCommandsForwardAndOnlyMakePermanentKeepsAnUndoCopy) {
    const auto original = Picture(16, 12);
    Show(*original);
    // The five Add items are triggered in an order different from the menu, and the log must show
    // that same order.
    for (QAction* add :
         {Form->AddNote1, Form->AddRectangle1, Form->AddLine1, Form->AddText1, Form->AddImage1})
        Trigger(add);
    EXPECT_EQ(Annotations.Calls, QStringList({"Note", "Rectangle", "Line", "Text", "Image"}));
    // Adding annotations neither marks the image modified nor takes an undo copy.
    EXPECT_FALSE(Form->Modified);
    EXPECT_TRUE(Form->UndoGraphic->IsEmpty());

    // Burning in is the one Annotate command that keeps the image before it as the undo copy and
    // marks it modified.
    Trigger(Form->MakeAnnotationsPermanate1);
    EXPECT_EQ(Annotations.Calls.last(), "BurnIn");
    EXPECT_EQ(Image().GetPixel(0, 0), 0xFF0000u);
    EXPECT_TRUE(SameImage(*Form->UndoGraphic, *original));
    EXPECT_TRUE(Form->Modified);
    EXPECT_TRUE(Shown.isEmpty());
}

// ---- the dialogs on their own

TEST(ImageDialogs, CaptionsSizesAndLabelledControls) {
    // The dialogs are built on their own, with no main window and no image.
    TCropForm crop;
    TResizeForm resize;
    TFormatConversionForm conversion;
    struct {
        QDialog* Dialog;
        const char* Caption;
        QSize Client;
        QStringList Fields; // edits, lists and boxes that must be found by name
        QStringList Labels; // label captions, each with its buddy
    } const cases[] = {
        {&crop,
         "Crop",
         {294, 143},
         {"LeftFld", "TopFld", "RightFld", "BottomFld"},
         {"&Left", "&Top", "&Right", "&Bottom"}},
        {&resize,
         "Resize",
         {230, 262},
         {"WidthFld", "HeightFld", "InterpolatedCB", "FilterCB", "DestFormatCB"},
         {"&Width", "&Height", "&Filter", "&Destination format"}},
        {&conversion,
         "Format Conversion",
         {253, 269},
         {"BlackWhiteRB", "Gray16RB", "Gray256RB", "Color16RB", "Color256RB", "TrueColorRB",
          "DitherCB", "QuantizeCB"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(c.Dialog->windowTitle(), c.Caption);
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_EQ(c.Dialog->size(), c.Client);
        EXPECT_EQ(c.Dialog->minimumSize(), c.Dialog->maximumSize());
        // Controls are looked up by object name, so renaming one breaks the main window's access
        // to it.
        for (const QString& name : c.Fields)
            EXPECT_NE(c.Dialog->findChild<QWidget*>(name), nullptr) << name.toStdString();
        QStringList labelled;
        // Only labels with a buddy are counted, in the order findChildren returns them; the format
        // dialog has none.
        for (QLabel* label : c.Dialog->findChildren<QLabel*>())
            if (label->buddy())
                labelled << label->text();
        EXPECT_EQ(labelled, c.Labels);
        QStringList buttons;
        // Exactly two push buttons, OK then Cancel, in every dialog.
        for (QPushButton* button : c.Dialog->findChildren<QPushButton*>())
            buttons << button->text();
        EXPECT_EQ(buttons, QStringList({"OK", "Cancel"}));
    }
    // Six filters, the last one Mitchell; the destination format list is indexed by format value.
    EXPECT_EQ(resize.FilterCB->count(), 6);
    EXPECT_EQ(resize.FilterCB->itemText(5), "Mitchell");
    EXPECT_EQ(resize.DestFormatCB->itemText(ifTrueColor), "True Color");
    EXPECT_EQ(conversion.FormatRB(ifGray256)->text(), "256 S&hades of Gray");
}

TEST(ImageDialogs, InterpolatedEnablesTheFilterAndFormatLists) {
    TResizeForm resize;
    QWidget* const lists[] = {resize.FilterLbl, resize.FilterCB, resize.DestFormatLbl,
                              resize.DestFormatCB};
    // Off, on, off again: the two lists and their labels must follow the box in both directions.
    for (bool interpolated : {false, true, false}) {
        resize.InterpolatedCB->setChecked(interpolated);
        for (QWidget* control : lists)
            EXPECT_EQ(control->isEnabled(), interpolated) << control->objectName().toStdString();
    }
}

TEST(ImageDialogs, ChosenFormatIsTheCheckedOneOrTrueColor) {
    TFormatConversionForm conversion;
    // With no radio checked the chosen format is true colour.
    EXPECT_EQ(conversion.ChosenFormat(), ifTrueColor);
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f) {
        // Checking each radio in turn must make its own format the one chosen.
        conversion.FormatRB(TImageFormat(f))->setChecked(true);
        EXPECT_EQ(conversion.ChosenFormat(), f);
    }
}

} // namespace
