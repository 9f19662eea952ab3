/*
 * Builds the fixed-size "Print Options" dialog: six radio buttons choose how the picture is fitted
 * to the page, and two label, field and up-down groups hold the width and height in inches. Every
 * toggle of a button runs RBClick, which enables the two groups to match the checked mode.
 * SelectMode and SelectedMode map between the buttons and TPrintSizeMode values. Each time it is
 * shown, the dialog centres itself on the primary screen.
 */
#include "app/PrintOptionForm.h"

#include "app/UpDown.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TPrintOptionForm::TPrintOptionForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint) {
    setObjectName("PrintOptionForm");
    setWindowTitle("Print Options");
    setFixedSize(364, 259);
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    setFont(font);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(8, 8, 348, 206);

    // The buttons are placed 22 pixels apart from top 16. All share the dialog as parent, so Qt's
    // auto-exclusivity lets only one of them be checked.
    auto radio = [this](const char* Name, const char* Caption, int Top) {
        auto* b = new QRadioButton(Caption, this);
        b->setObjectName(Name);
        b->setGeometry(20, Top, 320, 20);
        // toggled fires for both the button turned on and the one turned off, so RBClick runs
        // twice per change. Its result depends only on the current checks.
        connect(b, &QRadioButton::toggled, this, [this] { RBClick(); });
        return b;
    };
    FullPageRB = radio("FullPageRB", "Full &Page (respect aspect ratio)", 16);
    OriginalSizeRB = radio("OriginalSizeRB", "&Original Size (based on graphic resolution)", 38);
    StetchToPageRB = radio("StetchToPageRB", "&Stretch to page (ignore aspect ratio)", 60);
    SpecificWidthRB = radio("SpecificWidthRB", "Specific &Width (respect aspect ratio)", 82);
    SpecificHeightRB = radio("SpecificHeightRB", "Specific &Height (respect aspect ratio)", 104);
    SpecificWidthAndHeightRB =
        radio("SpecificWidthAndHeightRB", "Specific Width &and Height (ignore aspect ratio)", 126);

    // Makes a label above a field and an up-down at column Left and hands them back through the
    // reference arguments. Each up-down runs from 1 to 24 without wrapping and starts at Position.
    auto field = [this](const char* LabelName, const char* Caption, const char* FieldName,
                        const char* Text, int Left, QLabel*& Label, QLineEdit*& Field,
                        TUpDown*& UpDown, int Position) {
        Label = new QLabel(Caption, this);
        Label->setObjectName(LabelName);
        Label->setGeometry(Left, 154, 120, 16);
        Field = new QLineEdit(Text, this);
        Field->setObjectName(FieldName);
        Field->setGeometry(Left, 172, 105, 24);
        Label->setBuddy(Field);
        UpDown = new TUpDown(Field, this);
        UpDown->setGeometry(Left + 105, 172, 15, 24);
        UpDown->SetRange(1, 24);
        UpDown->Wrap = false;
        UpDown->SetPosition(Position);
    };
    // The width group sits at column 36 and starts at 5; the height group sits at column 196 and
    // starts at 3.
    field("WidthLbl", "Width (inches)", "WidthFld", "5", 36, WidthLbl, WidthFld, WidthUpDown, 5);
    field("HeightLbl", "Height (inches)", "HeightFld", "3", 196, HeightLbl, HeightFld, HeightUpDown,
          3);
    WidthUpDown->setObjectName("WidthUpDown");
    HeightUpDown->setObjectName("HeightUpDown");

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(102, 224, 75, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(187, 224, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default check and the matching enable states are set before the dialog is first shown.
    FullPageRB->setChecked(true);
    RBClick();
}

void TPrintOptionForm::RBClick() {
    // The width-and-height mode turns on both flags, so both groups are enabled.
    const bool width = SpecificWidthRB->isChecked() || SpecificWidthAndHeightRB->isChecked();
    const bool height = SpecificHeightRB->isChecked() || SpecificWidthAndHeightRB->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(WidthLbl), static_cast<QWidget*>(WidthFld),
                       static_cast<QWidget*>(WidthUpDown)})
        w->setEnabled(width);
    for (QWidget* w : {static_cast<QWidget*>(HeightLbl), static_cast<QWidget*>(HeightFld),
                       static_cast<QWidget*>(HeightUpDown)})
        w->setEnabled(height);
}

TPrintSizeMode TPrintOptionForm::SelectedMode() const {
    const std::pair<QRadioButton*, TPrintSizeMode> kButtons[] = {
        {FullPageRB, smFullPage},
        {OriginalSizeRB, smOriginalSize},
        {StetchToPageRB, smStretchToPage},
        {SpecificWidthRB, smSpecificWidth},
        {SpecificHeightRB, smSpecificHeight},
        {SpecificWidthAndHeightRB, smSpecificWidthAndHeight}};
    // Buttons are tried top to bottom and the first checked one wins.
    for (const auto& [button, mode] : kButtons)
        if (button->isChecked())
            return mode;
    return smFullPage;
}

void TPrintOptionForm::SelectMode(TPrintSizeMode Mode) {
    switch (Mode) {
    case smOriginalSize:
        OriginalSizeRB->setChecked(true);
        break;
    case smStretchToPage:
        StetchToPageRB->setChecked(true);
        break;
    case smSpecificWidth:
        SpecificWidthRB->setChecked(true);
        break;
    case smSpecificHeight:
        SpecificHeightRB->setChecked(true);
        break;
    case smSpecificWidthAndHeight:
        SpecificWidthAndHeightRB->setChecked(true);
        break;
    case smFullPage:
        FullPageRB->setChecked(true);
        break;
    }
}

// Centring happens before the base handler on every show, not only the first.
void TPrintOptionForm::showEvent(QShowEvent* Event) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QDialog::showEvent(Event);
}
