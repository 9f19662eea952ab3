/*
 * A fixed-layout dialog that edits one mark. LoadFromMark fills the shared fields (rectangle,
 * colour, visibility) and shows the page for the mark's kind. accept keeps the dialog open while a
 * number field cannot be parsed, and SaveToMark writes the fields back to the mark. Colour, font
 * and picture-file choice go through replaceable static functions that default to the standard Qt
 * dialogs. An image mark's picture lives in m_Preview between loading and saving and is shown
 * scaled in the Image label.
 */
#include "viewer/annotations/AnnotationsPropertyDialog.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/transforms/ResizeTransform.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/GenericMark.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>

namespace {

// A size of 0 or less becomes 1 point, because QFont needs a positive point size.
QFont ToQFont(const TFont& Font) {
    QFont font(QString::fromStdString(Font.Name));
    font.setPointSize(Font.Size > 0 ? Font.Size : 1);
    font.setBold(Font.Bold);
    font.setItalic(Font.Italic);
    font.setUnderline(Font.Underline);
    font.setStrikeOut(Font.StrikeOut);
    return font;
}

// Font's look from the font dialog; the colour stays.
TFont FromQFont(const QFont& Font, TColor Color) {
    TFont font;
    font.Name = Font.family().toStdString();
    // pointSize() is -1 when the chosen font is sized in pixels; 12 is used in that case.
    font.Size = Font.pointSize() > 0 ? Font.pointSize() : 12;
    font.Bold = Font.bold();
    font.Italic = Font.italic();
    font.Underline = Font.underline();
    font.StrikeOut = Font.strikeOut();
    font.Color = Color;
    return font;
}

QString ColorName(TColor Color) {
    // ColorToRGB's result is made opaque by setting the alpha byte, and name() gives the "#rrggbb"
    // form.
    return QColor::fromRgb(0xFF000000u | ColorToRGB(Color)).name();
}

QLineEdit* NumberEdit(QWidget* Parent, int X, int Y) {
    auto* edit = new QLineEdit(Parent);
    // The mask "00000; " allows up to five optional digits and fills blanks with spaces, so no
    // sign can be typed. The blanks are why FieldValue trims the text.
    edit->setInputMask("00000; ");
    edit->setGeometry(X, Y, 60, 21);
    return edit;
}

QLabel* Caption(const char* Text, QWidget* Parent, int X, int Y) {
    auto* label = new QLabel(Text, Parent);
    label->move(X, Y);
    return label;
}

int32_t FieldValue(const QLineEdit* Edit) {
    // After trimming, "12   " reads as 12. An empty field becomes an empty string, which StrToInt
    // rejects with its exception.
    return StrToInt(Edit->text().trimmed().toStdString());
}

} // namespace

// Entries are separated by ";;". The first entry lists every extension, so it is the selection the
// file dialog starts with.
const char* const TAnnotationsPropertyDialog::kPictureFilter =
    "All (*.pbm *.pgm *.ppm *.png *.jpeg *.jpg *.dcx *.eps *.pcc *.pcx *.afi *.vst *.tga *.bmp "
    "*.tiff *.tif *.ico *.emf *.wmf);;"
    "Portable Bitmap (*.pbm);;Portable Greymap (*.pgm);;Portable Pixelmap (*.ppm);;"
    "Portable Network Graphic (*.png);;JPEG (*.jpeg);;JPEG (*.jpg);;DCX file (*.dcx);;"
    "Encapsulated postscript (*.eps);;ZSoft PC Paintbrush (*.pcc);;ZSoft PC Paintbrush (*.pcx);;"
    "Truevision Targa (*.afi);;Truevision Vista (*.vst);;Truevision Targa (*.tga);;"
    "Bitmap file (*.bmp);;TIFF file (*.tiff);;TIFF file (*.tif);;JPEG Image File (*.jpg);;"
    "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;Enhanced Metafiles (*.emf);;"
    "Metafiles (*.wmf)";

// getColor returns an invalid colour when cancelled. Otherwise only the low 24 bits of the QRgb
// are kept (red, green and blue without alpha).
std::function<bool(TColor&)> TAnnotationsPropertyDialog::ChooseColor = [](TColor& Color) {
    const QColor chosen =
        QColorDialog::getColor(QColor::fromRgb(0xFF000000u | ColorToRGB(Color)), nullptr);
    if (!chosen.isValid())
        return false;
    Color = chosen.rgb() & 0xFFFFFFu;
    return true;
};

std::function<bool(TFont&)> TAnnotationsPropertyDialog::ChooseFont = [](TFont& Font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(Font), nullptr);
    // Font changes only when the user confirms. FromQFont carries the old colour over because the
    // font dialog does not choose one.
    if (ok)
        Font = FromQFont(chosen, Font.Color);
    return ok;
};

std::function<bool(std::string&)> TAnnotationsPropertyDialog::ChoosePictureFile =
    [](std::string& FileName) {
        const QString name =
            QFileDialog::getOpenFileName(nullptr, "Open", QString(), kPictureFilter);
        if (name.isEmpty())
            return false;
        FileName = name.toStdString();
        return true;
    };

// Numbers parsed from the edit fields. PenWidth stays 0 for kinds that have no pen field.
struct TAnnotationsPropertyDialog::TValues {
    TRect Rect;
    int32_t PenWidth = 0;
};

TAnnotationsPropertyDialog::TAnnotationsPropertyDialog(QWidget* Parent)
    : QDialog(Parent), m_Preview(std::make_unique<TDibGraphic>()) {
    setWindowTitle("Annotation Properties");
    setFixedSize(377, 307);
    // Centres the dialog on the primary screen; without a screen it keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Caption("Left", this, 8, 8);
    EditLeft = NumberEdit(this, 8, 24);
    Caption("Top", this, 76, 8);
    EditTop = NumberEdit(this, 76, 24);
    Caption("Right", this, 144, 8);
    EditRight = NumberEdit(this, 144, 24);
    Caption("Bottom", this, 212, 8);
    EditBottom = NumberEdit(this, 212, 24);

    Caption("Color", this, 8, 52);
    ColorShape = new QFrame(this);
    ColorShape->setGeometry(8, 68, 40, 21);
    ColorShape->setFrameShape(QFrame::NoFrame);
    ColorShape->setAutoFillBackground(true);
    ColorButton = new QPushButton("...", this);
    ColorButton->setGeometry(52, 68, 24, 21);
    ColorButton->setAutoDefault(false);
    CheckBoxVisible = new QCheckBox("Visible", this);
    CheckBoxVisible->setGeometry(100, 68, 100, 21);

    // Pages are added in the order text, rectangle, line, image. LoadFromMark selects them by
    // widget, not by index.
    PageControl = new QStackedWidget(this);
    PageControl->setGeometry(8, 98, 361, 166);

    TabSheetText = new QWidget;
    Caption("Font", TabSheetText, 8, 8);
    // This sample text shows until ShowFont replaces it when a text or sticky-note mark is loaded.
    EditFont = new QLineEdit("Arial, 12, bold, italic, underlined", TabSheetText);
    EditFont->setReadOnly(true);
    EditFont->setFrame(false);
    EditFont->setGeometry(8, 24, 300, 21);
    ButtonFont = new QPushButton("...", TabSheetText);
    ButtonFont->setGeometry(312, 24, 24, 21);
    ButtonFont->setAutoDefault(false);
    Caption("Text", TabSheetText, 8, 52);
    MemoText = new QPlainTextEdit(TabSheetText);
    MemoText->setGeometry(8, 68, 345, 90);
    MemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PageControl->addWidget(TabSheetText);

    TabSheetRectangle = new QWidget;
    Caption("Pen Width", TabSheetRectangle, 8, 8);
    EditRectanglePen = NumberEdit(TabSheetRectangle, 8, 24);
    CheckBoxRectangleHightLight = new QCheckBox("Hightlight", TabSheetRectangle);
    CheckBoxRectangleHightLight->setGeometry(8, 56, 150, 21);
    CheckBoxRectangleFilled = new QCheckBox("Filled", TabSheetRectangle);
    CheckBoxRectangleFilled->setGeometry(8, 80, 150, 21);
    PageControl->addWidget(TabSheetRectangle);

    TabSheetLine = new QWidget;
    Caption("Pen Width", TabSheetLine, 8, 8);
    EditLinePen = NumberEdit(TabSheetLine, 8, 24);
    LineRG = new QGroupBox(TabSheetLine);
    LineRG->setGeometry(110, 4, 240, 150);
    LineRGButtons = new QButtonGroup(LineRG);
    // Button ids 0 to 3 follow this list's order. They are the values read from LineDirection in
    // LoadFromMark and written through SetLineDirection in SaveToMark.
    int id = 0;
    for (const char* item : {"Horizontal - Top", "Vertical - Right", "Top Left - Bottom Right",
                             "Bottom Left - Top Right"}) {
        auto* radio = new QRadioButton(item, LineRG);
        radio->setGeometry(8, 12 + id * 32, 220, 24);
        LineRGButtons->addButton(radio, id++);
    }
    PageControl->addWidget(TabSheetLine);

    TabSheetImage = new QWidget;
    Caption("Image", TabSheetImage, 8, 8);
    Image = new QLabel(TabSheetImage);
    Image->setGeometry(8, 24, 149, 121);
    Image->setScaledContents(true);
    Image->setFrameShape(QFrame::Box);
    ButtonClear = new QPushButton("Clear", TabSheetImage);
    ButtonClear->setGeometry(170, 24, 75, 25);
    ButtonClear->setAutoDefault(false);
    ButtonLoad = new QPushButton("Load...", TabSheetImage);
    ButtonLoad->setGeometry(170, 56, 75, 25);
    ButtonLoad->setAutoDefault(false);
    TransparentImageCB = new QCheckBox("Transparent", TabSheetImage);
    TransparentImageCB->setGeometry(170, 90, 150, 21);
    PageControl->addWidget(TabSheetImage);

    OkBtn = new QPushButton("OK", this);
    OkBtn->setGeometry(208, 274, 75, 25);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setGeometry(292, 274, 75, 25);
    CancelBtn->setAutoDefault(false);

    connect(ColorButton, &QPushButton::clicked, this, [this] { ColorButtonClick(); });
    connect(ButtonFont, &QPushButton::clicked, this, [this] { ButtonFontClick(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Colour 0 gives the swatch a defined fill before any mark is loaded.
    SetShapeColor(0);
}

TAnnotationsPropertyDialog::~TAnnotationsPropertyDialog() = default;

void TAnnotationsPropertyDialog::SetShapeColor(TColor Value) {
    m_ShapeColor = Value;
    QPalette palette = ColorShape->palette();
    palette.setColor(QPalette::Window, QColor(ColorName(Value)));
    ColorShape->setPalette(palette);
}

std::string TAnnotationsPropertyDialog::FontDescription(const TFont& Font) {
    // For example, Arial at 12 in bold italic gives "Arial, 12, Bold, Italic".
    std::string text = Font.Name + ", " + std::to_string(Font.Size);
    if (Font.Bold)
        text += ", Bold";
    if (Font.Italic)
        text += ", Italic";
    if (Font.Underline)
        text += ", Underline";
    if (Font.StrikeOut)
        text += ", Strikeout";
    return text;
}

void TAnnotationsPropertyDialog::ShowFont() {
    EditFont->setText(QString::fromStdString(FontDescription(m_Font)));
    QPalette palette = EditFont->palette();
    // The description is drawn in the font's own colour, so the line previews both look and
    // colour.
    palette.setColor(QPalette::Text, QColor(ColorName(m_Font.Color)));
    EditFont->setPalette(palette);
}

void TAnnotationsPropertyDialog::ShowPreview() {
    // An empty preview clears the label's pixmap so no earlier picture stays visible.
    if (m_Preview->IsEmpty())
        Image->setPixmap(QPixmap());
    else
        Image->setPixmap(QPixmap::fromImage(DibToQImage(*m_Preview)));
    Image->update();
}

void TAnnotationsPropertyDialog::LoadFromMark(const TGenericMark& Mark) {
    const TRect& r = Mark.MarkRect();
    EditLeft->setText(QString::number(r.Left));
    EditTop->setText(QString::number(r.Top));
    EditRight->setText(QString::number(r.Right));
    EditBottom->setText(QString::number(r.Bottom));
    SetShapeColor(Mark.MarkColor());
    CheckBoxVisible->setChecked(Mark.MarkVisible());
    m_Kind = Mark.Kind();
    // Stored text uses CR LF after every line. The memo gets LF lines with one trailing break
    // dropped, because SaveToMark adds CR LF after each line again; for example "a\r\nb\r\n" shows
    // as "a\nb".
    auto showText = [this](const TFont& Font, const std::string& Text) {
        PageControl->setCurrentWidget(TabSheetText);
        m_Font = Font;
        ShowFont();
        QString text = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith('\n'))
            text.chop(1);
        MemoText->setPlainText(text);
    };
    // The first cast that succeeds chooses the page. A mark of none of these kinds keeps whatever
    // page was already showing.
    if (const auto* note = dynamic_cast<const TStickNoteMark*>(&Mark)) {
        showText(note->Font(), note->Text());
    } else if (const auto* text = dynamic_cast<const TTextMark*>(&Mark)) {
        showText(text->Font(), text->Text());
    } else if (const auto* rect = dynamic_cast<const TRectangleMark*>(&Mark)) {
        PageControl->setCurrentWidget(TabSheetRectangle);
        CheckBoxRectangleFilled->setChecked(rect->Filled());
        CheckBoxRectangleHightLight->setChecked(rect->Highlight());
        EditRectanglePen->setText(QString::number(rect->PenWidth()));
    } else if (const auto* line = dynamic_cast<const TLineMark*>(&Mark)) {
        PageControl->setCurrentWidget(TabSheetLine);
        EditLinePen->setText(QString::number(line->PenWidth()));
        // A direction with no matching button leaves the radio buttons as they were.
        if (QAbstractButton* button = LineRGButtons->button(line->LineDirection()))
            button->setChecked(true);
    } else if (const auto* image = dynamic_cast<const TImageMark*>(&Mark)) {
        PageControl->setCurrentWidget(TabSheetImage);
        TransparentImageCB->setChecked(image->Transparent());
        // The preview is emptied first, so a mark without a picture shows nothing rather than the
        // previously loaded picture.
        m_Preview->FreeImage();
        if (image->HasPicture())
            m_Preview->LoadFromDib(image->Picture().data(), image->Picture().size());
        ShowPreview();
    }
}

TAnnotationsPropertyDialog::TValues TAnnotationsPropertyDialog::ReadValues() const {
    TValues values;
    values.Rect.Left = FieldValue(EditLeft);
    values.Rect.Top = FieldValue(EditTop);
    values.Rect.Right = FieldValue(EditRight);
    values.Rect.Bottom = FieldValue(EditBottom);
    // Only the pen field on the mark's own page is parsed, so a blank pen field on a hidden page
    // does not stop OK.
    if (m_Kind == mkRectangle)
        values.PenWidth = FieldValue(EditRectanglePen);
    else if (m_Kind == mkLine)
        values.PenWidth = FieldValue(EditLinePen);
    return values;
}

void TAnnotationsPropertyDialog::accept() {
    try {
        // Every field is parsed only as a check and the result is discarded. A parse error then
        // shows its message and keeps the dialog open instead of surfacing later in SaveToMark,
        // which parses again.
        ReadValues();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "Error", QString::fromStdString(e.what()));
        return;
    }
    QDialog::accept();
}

void TAnnotationsPropertyDialog::SaveToMark(TGenericMark& Mark) {
    const TValues values = ReadValues();
    Mark.SetMarkRect(values.Rect);
    Mark.SetMarkColor(m_ShapeColor);
    Mark.SetMarkVisible(CheckBoxVisible->isChecked());
    // An empty memo stores an empty string. Otherwise one trailing LF is removed first so it does
    // not become an extra empty line, and every line then ends with CR LF; for example "a\nb\n"
    // becomes "a\r\nb\r\n".
    auto memoText = [this] {
        QString text = MemoText->toPlainText();
        if (text.isEmpty())
            return std::string();
        if (text.endsWith('\n'))
            text.chop(1);
        std::string result;
        for (const QString& line : text.split('\n'))
            result += line.toStdString() + "\r\n";
        return result;
    };
    if (auto* note = dynamic_cast<TStickNoteMark*>(&Mark)) {
        note->SetFont(m_Font);
        note->SetText(memoText());
    } else if (auto* text = dynamic_cast<TTextMark*>(&Mark)) {
        text->SetFont(m_Font);
        text->SetText(memoText());
    } else if (auto* rect = dynamic_cast<TRectangleMark*>(&Mark)) {
        rect->SetFilled(CheckBoxRectangleFilled->isChecked());
        rect->SetHighlight(CheckBoxRectangleHightLight->isChecked());
        rect->SetPenWidth(values.PenWidth);
    } else if (auto* line = dynamic_cast<TLineMark*>(&Mark)) {
        line->SetPenWidth(values.PenWidth);
        // checkedId() is -1 when no button is checked, and then the mark's direction stays as it
        // was.
        const int direction = LineRGButtons->checkedId();
        if (direction >= 0)
            line->SetLineDirection(static_cast<uint8_t>(direction));
    } else if (auto* image = dynamic_cast<TImageMark*>(&Mark)) {
        image->SetTransparent(TransparentImageCB->isChecked());
        TDibGraphic picture;
        // Working on a copy means the resize below leaves m_Preview unchanged.
        if (!m_Preview->IsEmpty())
            picture.Assign(m_Preview.get());
        // An empty picture clears the mark's picture, and nothing more is stored.
        if (picture.IsEmpty()) {
            image->SetPicture({});
            return;
        }
        // A picture larger than the mark is stored at the mark's size (not keeping its
        // aspect ratio); a smaller one keeps its own size and is stretched when drawn.
        const TRect& r = image->MarkRect();
        // Bounds are inclusive: a rectangle from Left 10 to Right 59 is 50 pixels wide.
        const int w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
        // For example, a 200 by 80 picture on a 50 by 100 mark is wider than the mark, so it
        // becomes exactly 50 by 100.
        if (picture.Width() > w || picture.Height() > h) {
            TResizeTransform resize;
            resize.Width = w;
            resize.Height = h;
            resize.Interpolated = false;
            resize.Apply(picture);
        }
        image->SetPicture(picture.SaveToDib());
    }
}

void TAnnotationsPropertyDialog::ColorButtonClick() {
    TColor color = m_ShapeColor;
    // ChooseColor can be replaced or emptied. A cancel or an empty function leaves the colour
    // unchanged.
    if (ChooseColor && ChooseColor(color))
        SetShapeColor(color);
}

void TAnnotationsPropertyDialog::ButtonFontClick() {
    TFont font = m_Font;
    // As with the colour, the font and its description change only after a confirmed choice.
    if (ChooseFont && ChooseFont(font)) {
        m_Font = font;
        ShowFont();
    }
}

void TAnnotationsPropertyDialog::LoadPreview(const std::string& FileName) {
    auto picture = std::make_unique<TDibGraphic>();
    // Formats known to the program's graphic registry load through it. Any other file goes to Qt's
    // image reader, whose error text becomes the exception message.
    if (GetGraphicClass(FileName)) {
        picture = LoadGraphicFromFile(FileName, 1);
    } else {
        QImageReader reader(QString::fromStdString(FileName));
        const QImage image = reader.read();
        if (image.isNull())
            throw ELumivorError(reader.errorString().toStdString());
        picture->LoadFromBitmapHandle(image);
    }
    // The preview is replaced only after a successful load, so a failed load keeps the old
    // picture.
    m_Preview = std::move(picture);
    ShowPreview();
}

void TAnnotationsPropertyDialog::ButtonLoadClick() {
    std::string name;
    if (!ChoosePictureFile || !ChoosePictureFile(name))
        return;
    try {
        // A load error is shown to the user instead of propagating, and the dialog stays open.
        LoadPreview(name);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "Error", QString::fromStdString(e.what()));
    }
}

void TAnnotationsPropertyDialog::ButtonClearClick() {
    // Emptying the preview makes SaveToMark store no picture for an image mark.
    m_Preview->FreeImage();
    ShowPreview();
}
