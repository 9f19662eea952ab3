/*
 * Builds the fixed-size "Resize" dialog with width and height fields, an Interpolated check, and a
 * frame holding the filter and destination-format lists. The lists and their labels are enabled
 * only while the check is on: InterpolatedCBClick applies this on every toggle and once at
 * construction. The fields start empty, and the dialog centres itself on the primary screen each
 * time it is shown.
 */
#include "app/ResizeForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TResizeForm::TResizeForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("ResizeForm");
    setWindowTitle("Resize");
    setFixedSize(230, 262);

    auto* widthLbl = new QLabel("&Width", this);
    widthLbl->setGeometry(16, 19, 60, 18);
    WidthFld = new QLineEdit(this);
    WidthFld->setObjectName("WidthFld");
    WidthFld->setGeometry(84, 16, 121, 24);
    widthLbl->setBuddy(WidthFld);
    auto* heightLbl = new QLabel("&Height", this);
    heightLbl->setGeometry(16, 51, 60, 18);
    HeightFld = new QLineEdit(this);
    HeightFld->setObjectName("HeightFld");
    HeightFld->setGeometry(84, 48, 121, 24);
    heightLbl->setBuddy(HeightFld);

    InterpolatedCB = new QCheckBox("&Interpolated", this);
    InterpolatedCB->setObjectName("InterpolatedCB");
    InterpolatedCB->setGeometry(16, 82, 190, 22);

    auto* frame = new QGroupBox(this);
    frame->setObjectName("FilterFrame");
    frame->setGeometry(8, 108, 214, 108);
    FilterLbl = new QLabel("&Filter", frame);
    FilterLbl->setObjectName("FilterLbl");
    FilterLbl->setGeometry(8, 6, 196, 18);
    FilterCB = new QComboBox(frame);
    FilterCB->setObjectName("FilterCB");
    FilterCB->setGeometry(8, 24, 196, 26);
    // Six fixed filter names; index 0, Triangle, is selected below.
    FilterCB->addItems({"Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"});
    FilterLbl->setBuddy(FilterCB);
    DestFormatLbl = new QLabel("&Destination format", frame);
    DestFormatLbl->setObjectName("DestFormatLbl");
    DestFormatLbl->setGeometry(8, 56, 196, 18);
    DestFormatCB = new QComboBox(frame);
    DestFormatCB->setObjectName("DestFormatCB");
    DestFormatCB->setGeometry(8, 74, 196, 26);
    // Six destination formats from black and white to true colour; the first added, Black and
    // white, is current by default.
    DestFormatCB->addItems({"Black and white", "Gray scale 16", "Gray scale 256", "Color 16",
                            "Color 256", "True Color"});
    DestFormatLbl->setBuddy(DestFormatCB);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(32, 226, 75, 27);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(123, 226, 75, 27);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // toggled, not clicked: a check set from code must move the lists along too.
    connect(InterpolatedCB, &QCheckBox::toggled, this, [this] { InterpolatedCBClick(); });
    FilterCB->setCurrentIndex(0);
    // toggled does not fire for the initial unchecked state, so the lists are disabled here by
    // hand.
    InterpolatedCBClick();
}

// The four filter and format controls are enabled exactly while the check is on.
void TResizeForm::InterpolatedCBClick() {
    const bool interpolated = InterpolatedCB->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(FilterLbl), static_cast<QWidget*>(FilterCB),
          static_cast<QWidget*>(DestFormatLbl), static_cast<QWidget*>(DestFormatCB)})
        control->setEnabled(interpolated);
}

// Centres the dialog on the primary screen before the base handler on every show.
void TResizeForm::showEvent(QShowEvent* Event) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QDialog::showEvent(Event);
}
