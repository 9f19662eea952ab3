/*
 * Builds the Format Conversion dialog: a group box of six radio buttons indexed by TImageFormat,
 * two check boxes and OK and Cancel, all at fixed positions. The dialog is centred on the primary
 * screen whenever it is shown. The buttons are kept in m_Formats so that FormatRB, DisableFormat
 * and ChosenFormat can work by format value. The named public pointers refer to the same buttons.
 */
#include "app/FormatConversionForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TFormatConversionForm::TFormatConversionForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("FormatConversionForm");
    setWindowTitle("Format Conversion");
    setFixedSize(253, 269);

    auto* frame = new QGroupBox(this);
    frame->setObjectName("FormatFrame");
    frame->setGeometry(8, 6, 237, 160);
    struct {
        const char* Caption;
        const char* Name;
    } const formats[] = {{"&Black and White", "BlackWhiteRB"}, {"16 &Shades of Gray", "Gray16RB"},
                         {"256 S&hades of Gray", "Gray256RB"}, {"16 &Colors", "Color16RB"},
                         {"256 C&olors", "Color256RB"},        {"&True Color", "TrueColorRB"}};
    // formats and m_Formats are indexed directly by the format value, so the table's order must
    // follow TImageFormat from ifBlackWhite to ifTrueColor.
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f) {
        // All six buttons share the group box as parent, so Qt's auto-exclusivity lets only one be
        // checked at a time.
        auto* radio = new QRadioButton(formats[f].Caption, frame);
        radio->setObjectName(formats[f].Name);
        // Rows are 24 px apart. For the last value 5 the button spans y 128 to 150, inside the
        // box's 160 px height.
        radio->setGeometry(12, 8 + 24 * f, 213, 22);
        m_Formats[f] = radio;
    }
    BlackWhiteRB = m_Formats[ifBlackWhite];
    Gray16RB = m_Formats[ifGray16];
    Gray256RB = m_Formats[ifGray256];
    Color16RB = m_Formats[ifColor16];
    Color256RB = m_Formats[ifColor256];
    TrueColorRB = m_Formats[ifTrueColor];

    DitherCB = new QCheckBox("Floyd Steinberg &Dither", this);
    DitherCB->setObjectName("DitherCB");
    DitherCB->setGeometry(20, 174, 220, 22);
    QuantizeCB = new QCheckBox("&Quantize", this);
    QuantizeCB->setObjectName("QuantizeCB");
    QuantizeCB->setGeometry(20, 200, 220, 22);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(44, 234, 75, 27);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(134, 234, 75, 27);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QRadioButton* TFormatConversionForm::FormatRB(TImageFormat Format) const {
    // A value outside the valid range gives nullptr, so DisableFormat then does nothing.
    return IsValidFormat(Format) ? m_Formats[Format] : nullptr;
}

void TFormatConversionForm::DisableFormat(TImageFormat Format) {
    if (QRadioButton* radio = FormatRB(Format))
        radio->setEnabled(false);
}

TImageFormat TFormatConversionForm::ChosenFormat() const {
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f)
        if (m_Formats[f]->isChecked())
            return TImageFormat(f);
    // Reached when every button is unchecked, which is how the dialog starts.
    return ifTrueColor;
}

void TFormatConversionForm::showEvent(QShowEvent* Event) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QDialog::showEvent(Event);
}
