/*
 * Builds the fixed-size Crop dialog: four labelled line edits at absolute positions, each starting
 * at "0", with OK accepting and Cancel rejecting. The caller reads the public edit pointers after
 * exec. The dialog is centred on the primary screen each time it is shown.
 */
#include "app/CropForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TCropForm::TCropForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("CropForm");
    setWindowTitle("Crop");
    setFixedSize(294, 143);

    // Two columns: left and top margins, then right and bottom.
    auto addField = [this](const char* Caption, const char* Name, int X, int Y) {
        auto* label = new QLabel(Caption, this);
        // The label sits 3 px lower than its 24 px edit so the texts line up. The buddy link makes
        // the & mnemonic focus the edit, so Alt+L focuses LeftFld.
        label->setGeometry(X, Y + 3, 52, 18);
        auto* edit = new QLineEdit("0", this);
        edit->setObjectName(Name);
        edit->setGeometry(X + 56, Y, 73, 24);
        label->setBuddy(edit);
        return edit;
    };
    LeftFld = addField("&Left", "LeftFld", 12, 16);
    TopFld = addField("&Top", "TopFld", 12, 52);
    RightFld = addField("&Right", "RightFld", 153, 16);
    BottomFld = addField("&Bottom", "BottomFld", 153, 52);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setGeometry(62, 100, 75, 27);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelBtn");
    cancel->setGeometry(157, 100, 75, 27);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCropForm::showEvent(QShowEvent* Event) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QDialog::showEvent(Event);
}
