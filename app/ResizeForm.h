#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// "Resize": the new width and height in pixels as typed, and, for an interpolated
// resize, the filter (positions 0 "Triangle" to 5 "Mitchell") and the destination
// format (positions are TImageFormat values ifBlackWhite to ifTrueColor).
class TResizeForm : public QDialog {
public:
    explicit TResizeForm(QWidget* Parent = nullptr);

    QLineEdit* WidthFld;
    QLineEdit* HeightFld;
    QCheckBox* InterpolatedCB;
    QLabel* FilterLbl;
    QComboBox* FilterCB;
    QLabel* DestFormatLbl;
    QComboBox* DestFormatCB;

    // The filter and destination-format lists and their labels are usable exactly
    // while "Interpolated" is checked.
    void InterpolatedCBClick();

protected:
    void showEvent(QShowEvent* Event) override;
};
