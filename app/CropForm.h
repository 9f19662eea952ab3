#pragma once

#include <QDialog>

class QLineEdit;

// "Crop": the four margins, in pixels, that Image > Crop cuts off the displayed
// image's edges. The edits hold text as typed; the caller converts it.
class TCropForm : public QDialog {
public:
    explicit TCropForm(QWidget* Parent = nullptr);

    QLineEdit* LeftFld;
    QLineEdit* TopFld;
    QLineEdit* RightFld;
    QLineEdit* BottomFld;

protected:
    void showEvent(QShowEvent* Event) override;
};
