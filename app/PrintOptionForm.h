#pragma once

#include "capture/PrinterMetrics.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class TUpDown;

// "Print Options": how the picture is fitted onto the page, and the width and height
// in inches (as typed) for the modes that use them.
class TPrintOptionForm : public QDialog {
public:
    explicit TPrintOptionForm(QWidget* Parent = nullptr);

    QRadioButton* FullPageRB;
    QRadioButton* OriginalSizeRB;
    QRadioButton* StetchToPageRB;
    QRadioButton* SpecificWidthRB;
    QRadioButton* SpecificHeightRB;
    QRadioButton* SpecificWidthAndHeightRB;
    QLabel* WidthLbl;
    QLineEdit* WidthFld;
    TUpDown* WidthUpDown;
    QLabel* HeightLbl;
    QLineEdit* HeightFld;
    TUpDown* HeightUpDown;

    // The width group is usable exactly while a mode with a width is checked, the
    // height group while one with a height is.
    void RBClick();
    // The mode of the first checked button, top to bottom; smFullPage when none is.
    TPrintSizeMode SelectedMode() const;
    // Checks the button of Mode.
    void SelectMode(TPrintSizeMode Mode);

protected:
    void showEvent(QShowEvent* Event) override;
};
