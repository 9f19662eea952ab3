// The View, Image and Annotate menus: view options of the image scroll box, the
// image commands (each one transform applied with a one-level undo copy) and the
// annotation commands.
#include "app/Application.h"
#include "app/CropForm.h"
#include "app/FormatConversionForm.h"
#include "app/LvMainForm.h"
#include "app/ResizeForm.h"
#include "imaging/Exceptions.h"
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
#include "viewer/ImageScrollBox.h"
#include "viewer/RubberbandMouseHandler.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// The number the whole of Text (surrounding blanks aside) spells, as the user typed
// it: no locale, no thousands separators, nothing left over.
template <typename T> std::optional<T> ParseNumber(const QString& Text) {
    // Only surrounding blanks are trimmed. " 45 " gives 45, while "45deg", "1,5", "+5" and "" give
    // nothing, since from_chars takes no "+" and must stop at the end.
    const std::string text = Text.trimmed().toStdString();
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

double TextToFloat(const QString& Text) {
    // A text that fails to parse throws here, before any caller touches the image.
    const std::optional<double> value = ParseNumber<double>(Text);
    // "inf" and "nan" parse, but are no angle or gamma anyone typed on purpose.
    if (!value || !std::isfinite(*value))
        throw Exception(
            Format("'%s' is not a valid floating point value", Text.toStdString().c_str()));
    return *value;
}

int32_t TextToInt(const QString& Text) {
    // "12.5" fails because from_chars stops at the dot. "3000000000" fails as out of range for
    // int32_t.
    const std::optional<int32_t> value = ParseNumber<int32_t>(Text);
    if (!value)
        throw Exception(Format("'%s' is not a valid integer value", Text.toStdString().c_str()));
    return *value;
}

// The typed text of a prompt; nothing when the user cancelled it.
std::optional<QString> Prompt(QWidget* Parent, const QString& Caption, const QString& Text,
                              const QString& Initial) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(Parent, Caption, Text, QLineEdit::Normal, Initial, &ok);
    // ok is false when the user cancelled, even if text was typed.
    if (!ok)
        return std::nullopt;
    return answer;
}

// Checks Item and unchecks the rest of Items.
void CheckOnly(QAction* Item, std::initializer_list<QAction*> Items) {
    // Used by the mouse-mode commands, so the marks follow the mode when those handlers are called
    // from code.
    Item->setChecked(true);
    for (QAction* each : Items)
        if (each != Item)
            each->setChecked(false);
}

} // namespace

void TLVMainForm::BuildViewImageMenus() {
    View1 = menuBar()->addMenu("&View");
    AntiAliasedMenu = View1->addAction("Ant&i aliased");
    AntiAliasedMenu->setCheckable(true);
    CenteredMenu = View1->addAction("&Centered");
    CenteredMenu->setCheckable(true);
    MouseModeMenu = View1->addMenu("Mouse Mode");
    DragMenu = MouseModeMenu->addAction("&Drag");
    QuickSelectMenu = MouseModeMenu->addAction("&Quick Select");
    AnnotateMenu = MouseModeMenu->addAction("&Annotate");
    SelectMenu = MouseModeMenu->addAction("&Select");
    // A QActionGroup is exclusive by default, so a click checks one mode and unchecks the others.
    auto* mouseModes = new QActionGroup(this);
    for (QAction* mode : {DragMenu, QuickSelectMenu, AnnotateMenu, SelectMenu}) {
        mode->setCheckable(true);
        mouseModes->addAction(mode);
    }
    // Annotate is the mode checked when the menu is built.
    AnnotateMenu->setChecked(true);
    View1->addSeparator();
    ActualSizeMenu = View1->addAction("&Actual Size");
    FullPageMenu = View1->addAction("&Full Page");
    FitWidthMenu = View1->addAction("Fit &Width");
    FitHeightMenu = View1->addAction("Fit &Height");
    View1->addSeparator();
    AnimatedMenu = View1->addAction("A&nimated");
    AnimatedMenu->setCheckable(true);

    Image1 = menuBar()->addMenu("&Image");
    RotateMenu = Image1->addMenu("&Rotate");
    Rotate90Menu = RotateMenu->addAction("&90  Degrees");
    Rotate180Menu = RotateMenu->addAction("&180 Degrees");
    Rotate270Menu = RotateMenu->addAction("270 Degrees");
    RotateArbitraryMenu = RotateMenu->addAction("&Arbitrary");
    FlipMenu = Image1->addMenu("&Flip");
    FlipHorizontalMenu = FlipMenu->addAction("&Horizontal");
    FlipVerticalMenu = FlipMenu->addAction("&Vertical");
    NegativeMenu = Image1->addAction("&Negative");
    CropMenu = Image1->addAction("&Crop ...");
    SharpenMenu = Image1->addAction("&Sharpen");
    SmoothMenu = Image1->addAction("S&mooth");
    BrightnessMenu = Image1->addMenu("&Brightness");
    IncreaseBrightnessMenu = BrightnessMenu->addAction("&Increase");
    DecreaseBrightnessMenu = BrightnessMenu->addAction("&Decrease");
    ContrastMenu = Image1->addMenu("&Contrast");
    IncreaseContrastMenu = ContrastMenu->addAction("&Increase");
    DecreaseContrastMenu = ContrastMenu->addAction("&Decrease");
    EdgeDetectionMenu = Image1->addAction("E&dge Detection");
    EmbossMenu = Image1->addAction("&Emboss");
    GammaMenu = Image1->addAction("&Gamma ...");
    ConvertToGrayMenu = Image1->addAction("Convert to Gra&y");
    FormatConversionMenu = Image1->addAction("F&ormat Conversion ...");
    ResizeMenu = Image1->addAction("Resi&ze ...");

    Annotate1 = menuBar()->addMenu("Annotate");
    AddNote1 = Annotate1->addAction("Add &Note");
    AddRectangle1 = Annotate1->addAction("Add &Rectangle");
    AddLine1 = Annotate1->addAction("Add &Line");
    AddText1 = Annotate1->addAction("Add &Text");
    AddImage1 = Annotate1->addAction("Add &Image");
    Annotate1->addSeparator();
    MakeAnnotationsPermanate1 = Annotate1->addAction("Make &annotations permanent");

    // The toggles flip their own check mark, so that they behave the same when run from
    // code; Qt has already flipped it by the time a checkable action reports a click.
    auto connectToggle = [this](QAction* Action, void (TLVMainForm::*Handler)()) {
        // The mark is flipped three times: Qt flips it on the click, this line flips it back, and
        // the handler flips it again. An unchecked item thus ends checked, and the scroll box is
        // told true.
        connect(Action, &QAction::triggered, this, Guarded([this, Action, Handler] {
                    Action->setChecked(!Action->isChecked());
                    (this->*Handler)();
                }));
    };
    connectToggle(AntiAliasedMenu, &TLVMainForm::AntiAliasedMenuClick);
    connectToggle(CenteredMenu, &TLVMainForm::CenteredMenuClick);
    connectToggle(AnimatedMenu, &TLVMainForm::AnimatedMenuClick);

    const std::pair<QAction*, void (TLVMainForm::*)()> commands[] = {
        {DragMenu, &TLVMainForm::DragMenuClick},
        {QuickSelectMenu, &TLVMainForm::QuickSelectMenuClick},
        {AnnotateMenu, &TLVMainForm::AnnotateMenuClick},
        {SelectMenu, &TLVMainForm::SelectMenuClick},
        {ActualSizeMenu, &TLVMainForm::ActualSizeMenuClick},
        {FullPageMenu, &TLVMainForm::FullPageMenuClick},
        {FitWidthMenu, &TLVMainForm::FitWidthMenuClick},
        {FitHeightMenu, &TLVMainForm::FitHeightMenuClick},
        {Rotate90Menu, &TLVMainForm::Rotate90MenuClick},
        {Rotate180Menu, &TLVMainForm::Rotate180MenuClick},
        {Rotate270Menu, &TLVMainForm::Rotate270MenuClick},
        {RotateArbitraryMenu, &TLVMainForm::RotateArbitraryMenuClick},
        {FlipHorizontalMenu, &TLVMainForm::FlipHorizontalMenuClick},
        {FlipVerticalMenu, &TLVMainForm::FlipVerticalMenuClick},
        {NegativeMenu, &TLVMainForm::NegativeMenuClick},
        {CropMenu, &TLVMainForm::CropMenuClick},
        {SharpenMenu, &TLVMainForm::SharpenMenuClick},
        {SmoothMenu, &TLVMainForm::SmoothMenuClick},
        {IncreaseBrightnessMenu, &TLVMainForm::IncreassBrightnessMenuClick},
        {DecreaseBrightnessMenu, &TLVMainForm::DecreaseBrightnessMenuClick},
        {IncreaseContrastMenu, &TLVMainForm::IncreaseContrastMenuClick},
        {DecreaseContrastMenu, &TLVMainForm::DecreaseContrastMenuClick},
        {EdgeDetectionMenu, &TLVMainForm::EdgeDetectionMenuClick},
        {EmbossMenu, &TLVMainForm::EmbossMenuClick},
        {GammaMenu, &TLVMainForm::GammaMenuClick},
        {ConvertToGrayMenu, &TLVMainForm::ConvertToGrayMenuClick},
        {FormatConversionMenu, &TLVMainForm::FormatConversionMenuClick},
        {ResizeMenu, &TLVMainForm::ResizeMenuClick},
        {AddNote1, &TLVMainForm::AddNote1Click},
        {AddRectangle1, &TLVMainForm::AddRectangle1Click},
        {AddLine1, &TLVMainForm::AddLine1Click},
        {AddText1, &TLVMainForm::AddText1Click},
        {AddImage1, &TLVMainForm::AddImage1Click},
        {MakeAnnotationsPermanate1, &TLVMainForm::MakeAnnotationsPermanate1Click},
    };
    // The member pointer is copied into the lambda, since a structured binding cannot be captured
    // before C++20.
    for (const auto& [action, handler] : commands)
        connect(action, &QAction::triggered, this,
                Guarded([this, handler = handler] { (this->*handler)(); }));
}

// ---- View

void TLVMainForm::AntiAliasedMenuClick() {
    // Flips the mark and passes the new state, so a direct call from code toggles the option once.
    AntiAliasedMenu->setChecked(!AntiAliasedMenu->isChecked());
    ImageScrollBox->SetAntiAliased(AntiAliasedMenu->isChecked());
}

void TLVMainForm::CenteredMenuClick() {
    CenteredMenu->setChecked(!CenteredMenu->isChecked());
    ImageScrollBox->SetCentered(CenteredMenu->isChecked());
}

void TLVMainForm::DragMenuClick() {
    // The scroll box's mode is set first; the check marks follow it.
    ImageScrollBox->SetMouseMode(imDrag);
    CheckOnly(DragMenu, {DragMenu, QuickSelectMenu, AnnotateMenu, SelectMenu});
}

void TLVMainForm::QuickSelectMenuClick() {
    ImageScrollBox->SetMouseMode(imQuickSelect);
    CheckOnly(QuickSelectMenu, {DragMenu, QuickSelectMenu, AnnotateMenu, SelectMenu});
}

void TLVMainForm::AnnotateMenuClick() {
    ImageScrollBox->SetMouseMode(imAnnotate);
    CheckOnly(AnnotateMenu, {DragMenu, QuickSelectMenu, AnnotateMenu, SelectMenu});
}

void TLVMainForm::SelectMenuClick() {
    ImageScrollBox->SetMouseMode(imRubberband);
    CheckOnly(SelectMenu, {DragMenu, QuickSelectMenu, AnnotateMenu, SelectMenu});
    // Only when the current mouse handler is a rubberband handler; otherwise the cast gives null
    // and nothing more happens.
    if (auto* band = dynamic_cast<TRubberbandMouseHandler*>(ImageScrollBox->MouseHandler()))
        band->SetMarching(true);
}

void TLVMainForm::ActualSizeMenuClick() {
    // The zoom commands only set a mode on the scroll box; they change neither the image nor
    // Modified.
    ImageScrollBox->SetZoomMode(zmOriginalSize);
}

void TLVMainForm::FullPageMenuClick() {
    ImageScrollBox->SetZoomMode(zmFullPage);
}

void TLVMainForm::FitWidthMenuClick() {
    ImageScrollBox->SetZoomMode(zmFitWidth);
}

void TLVMainForm::FitHeightMenuClick() {
    ImageScrollBox->SetZoomMode(zmFitHeight);
}

void TLVMainForm::AnimatedMenuClick() {
    AnimatedMenu->setChecked(!AnimatedMenu->isChecked());
    ImageScrollBox->SetAnimated(AnimatedMenu->isChecked());
}

// ---- Image
//
// Every parameter is gathered and converted before ApplyImageTransform takes the undo
// copy, so a cancelled prompt or a mistyped number leaves image and undo copy alone.

void TLVMainForm::Rotate90MenuClick() {
    TRotateTransform rotate;
    // Fixed angles need no input, so these commands cannot fail before the transform is applied.
    rotate.Angle = 90.0;
    ApplyImageTransform(rotate);
}

void TLVMainForm::Rotate180MenuClick() {
    TRotateTransform rotate;
    rotate.Angle = 180.0;
    ApplyImageTransform(rotate);
}

void TLVMainForm::Rotate270MenuClick() {
    TRotateTransform rotate;
    rotate.Angle = 270.0;
    ApplyImageTransform(rotate);
}

void TLVMainForm::RotateArbitraryMenuClick() {
    // Cancelling the prompt returns quietly. An unparsable angle throws from TextToFloat before
    // any change.
    const std::optional<QString> angle = Prompt(this, "Rotate", "Rotation Angle", "45");
    if (!angle)
        return;
    TRotateTransform rotate;
    rotate.Angle = TextToFloat(*angle);
    ApplyImageTransform(rotate);
}

void TLVMainForm::FlipHorizontalMenuClick() {
    TFlipHorizontalTransform flip;
    ApplyImageTransform(flip);
}

void TLVMainForm::FlipVerticalMenuClick() {
    TFlipVerticalTransform flip;
    ApplyImageTransform(flip);
}

void TLVMainForm::NegativeMenuClick() {
    TNegativeTransform negative;
    ApplyImageTransform(negative);
}

void TLVMainForm::CropMenuClick() {
    TCropForm form(this);
    // Here Cancel raises the silent abort, while a cancelled prompt simply returns.
    if (form.exec() != QDialog::Accepted)
        throw EAbort("");
    // CropMode stays 0: the four values are margins cut off each edge.
    TCropTransform crop;
    // Each field is parsed after the dialog closes. A bad value in any of the four throws before
    // the undo copy is taken.
    crop.Left = TextToInt(form.LeftFld->text());
    crop.Top = TextToInt(form.TopFld->text());
    crop.Right = TextToInt(form.RightFld->text());
    crop.Bottom = TextToInt(form.BottomFld->text());
    ApplyImageTransform(crop);
}

void TLVMainForm::SharpenMenuClick() {
    TSharpenTransform sharpen;
    ApplyImageTransform(sharpen);
}

void TLVMainForm::SmoothMenuClick() {
    TSmoothTransform smooth;
    ApplyImageTransform(smooth);
}

void TLVMainForm::IncreassBrightnessMenuClick() {
    TBrightnessTransform brightness;
    // Each click moves brightness by 3 percent, and Decrease uses -3.
    brightness.SetPercent(3.0);
    ApplyImageTransform(brightness);
}

void TLVMainForm::DecreaseBrightnessMenuClick() {
    TBrightnessTransform brightness;
    brightness.SetPercent(-3.0);
    ApplyImageTransform(brightness);
}

void TLVMainForm::IncreaseContrastMenuClick() {
    TContrastTransform contrast;
    // Contrast has no amount here, only its direction.
    contrast.Increase = true;
    ApplyImageTransform(contrast);
}

void TLVMainForm::DecreaseContrastMenuClick() {
    TContrastTransform contrast;
    contrast.Increase = false;
    ApplyImageTransform(contrast);
}

void TLVMainForm::EdgeDetectionMenuClick() {
    TEdgeTransform edge;
    ApplyImageTransform(edge);
}

void TLVMainForm::EmbossMenuClick() {
    TEmbossTransform emboss;
    ApplyImageTransform(emboss);
}

void TLVMainForm::GammaMenuClick() {
    const std::optional<QString> gamma = Prompt(this, "Gamma", "Gamma value (0.1 - 7.0)", "1.0");
    if (!gamma)
        return;
    TGammaTransform transform;
    transform.SetGamma(TextToFloat(*gamma)); // kept within 0.1 .. 7.0 by the transform
    ApplyImageTransform(transform);
}

void TLVMainForm::ConvertToGrayMenuClick() {
    TConvertToGrayTransform gray;
    ApplyImageTransform(gray);
}

void TLVMainForm::FormatConversionMenuClick() {
    TFormatConversionForm form(this);
    // The image's current format is disabled, so the dialog cannot offer a conversion to the same
    // format.
    form.DisableFormat(ImageScrollBox->Graphic().ImageFormat());
    if (form.exec() != QDialog::Accepted)
        throw EAbort("");
    TImageFormatTransform convert;
    convert.TargetFormat = form.ChosenFormat();
    convert.Quantize = form.QuantizeCB->isChecked();
    convert.Dither = form.DitherCB->isChecked();
    ApplyImageTransform(convert);
}

void TLVMainForm::ResizeMenuClick() {
    const TDibGraphic& image = ImageScrollBox->Graphic();
    TResizeTransform resize;
    TResizeForm form(this);
    // The fields start at the image's size and format. The format list's index is used as the
    // TImageFormat value both ways, so the list order must match the enum.
    form.WidthFld->setText(QString::number(image.Width()));
    form.HeightFld->setText(QString::number(image.Height()));
    form.DestFormatCB->setCurrentIndex(image.ImageFormat());
    if (form.exec() != QDialog::Accepted)
        throw EAbort("");
    // Without interpolation the filter and format lists are ignored, whatever they show.
    resize.Interpolated = form.InterpolatedCB->isChecked();
    if (resize.Interpolated) {
        resize.Filter = uint8_t(form.FilterCB->currentIndex());
        const auto format = TImageFormat(form.DestFormatCB->currentIndex());
        // The destination format is overridden only when the chosen one differs from the image's.
        if (format != image.ImageFormat()) {
            resize.OverrideDestFormat = true;
            resize.DestFormat = format;
        }
    }
    // Width and height are parsed last, after the dialog closes; a bad value throws before the
    // undo copy.
    resize.Width = TextToInt(form.WidthFld->text());
    resize.Height = TextToInt(form.HeightFld->text());
    ApplyImageTransform(resize);
}

// ---- Annotate (the Add commands leave Modified and the undo copy alone)

void TLVMainForm::AddNote1Click() {
    // Each Add command hands the work to the scroll box.
    ImageScrollBox->AddNote();
}

void TLVMainForm::AddRectangle1Click() {
    ImageScrollBox->AddRectangle();
}

void TLVMainForm::AddLine1Click() {
    ImageScrollBox->AddLine();
}

void TLVMainForm::AddText1Click() {
    ImageScrollBox->AddText();
}

void TLVMainForm::AddImage1Click() {
    ImageScrollBox->AddImage();
}

void TLVMainForm::MakeAnnotationsPermanate1Click() {
    // The undo copy is created if there is none, so this command works even before any transform
    // has made one.
    if (!UndoGraphic)
        UndoGraphic = std::make_unique<TDibGraphic>();
    UndoGraphic->Assign(&ImageScrollBox->Graphic());
    // The undo copy is taken before the annotations are merged, so Undo brings back the image as
    // it was before the merge.
    ImageScrollBox->MakeAnnotationsPermanent();
    Modified = true;
}
