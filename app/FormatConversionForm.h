#pragma once

#include "imaging/ImageFormat.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

// "Format Conversion": the target format, one radio button per TImageFormat (none
// checked at start), and whether to quantize and dither.
class TFormatConversionForm : public QDialog {
public:
    explicit TFormatConversionForm(QWidget* Parent = nullptr);

    QRadioButton* BlackWhiteRB;
    QRadioButton* Gray16RB;
    QRadioButton* Gray256RB;
    QRadioButton* Color16RB;
    QRadioButton* Color256RB;
    QRadioButton* TrueColorRB;
    QCheckBox* DitherCB;
    QCheckBox* QuantizeCB;

    // The radio button of Format (ifBlackWhite to ifTrueColor).
    QRadioButton* FormatRB(TImageFormat Format) const;
    // Keeps the image's own format from being chosen.
    void DisableFormat(TImageFormat Format);
    // The format of the first checked radio button in TImageFormat order; ifTrueColor
    // when none is checked.
    TImageFormat ChosenFormat() const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QRadioButton* m_Formats[ifTrueColor + 1];
};
