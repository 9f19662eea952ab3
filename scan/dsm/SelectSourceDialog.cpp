/*
 * Builds and runs a modal list dialog from which the user picks one source name, and returns the
 * chosen row or -1. Every widget is a child of the dialog on the stack, so all are destroyed when
 * the function returns. The object names let tests find the widgets.
 */
#include "scan/dsm/SelectSourceDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace scan {

int SelectSourceFromList(const QStringList& Names, int Preselect) {
    QDialog dialog;
    dialog.setObjectName("SelectSourceDialog");
    dialog.setWindowTitle("Select Source");
    auto* list = new QListWidget(&dialog);
    list->setObjectName("Sources");
    list->addItems(Names);
    // An out-of-range Preselect, such as -1 when there is no default, leaves no row current.
    if (Preselect >= 0 && Preselect < Names.size())
        list->setCurrentRow(Preselect);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* select = buttons->addButton("Select", QDialogButtonBox::AcceptRole);
    select->setObjectName("Select");
    select->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("Cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Double-clicking an item accepts the dialog just as Select does.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Sources:", &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Select with no row current, possible when nothing was preselected, counts as Cancel.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return -1;
    return list->currentRow();
}

} // namespace scan
