/*
 * Converts the graphic registry's pipe-separated filter into Qt name filters and runs the open and
 * save dialogs with Qt's own widget dialogs. The open dialog adds a preview label to the dialog's
 * grid layout and refreshes it on each current-file change by decoding the file through the
 * registry loader. When a test answer is set, both dialogs return that answer at once and build no
 * dialog.
 */
#include "app/FileDialogs.h"

#include "imaging/Canvas.h"
#include "imaging/formats/GraphicRegistry.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>

QString QtNameFilter(const std::string& Filter) {
    const QStringList parts = QString::fromStdString(Filter).split('|');
    QStringList filters;
    // Walks description and pattern pairs; a lone trailing part is dropped. For example, "Bitmap
    // (*.bmp)|*.bmp;*.dib" becomes "Bitmap (*.bmp *.dib)": the description loses its own
    // parenthesised part, and semicolons become spaces.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const int paren = description.lastIndexOf(" (");
        if (paren >= 0)
            description.truncate(paren);
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << description + " (" + patterns + ")";
    }
    // Qt separates filters with ";;", which the dialogs split apart again.
    return filters.join(";;");
}

namespace {

std::function<std::string(const QString&)> g_TestAnswer;

// Pictures past this size are not decoded just for a preview.
constexpr qint64 kMaxPreviewBytes = 64ll << 20;

void ShowPreview(QLabel* Preview, const QString& FileName) {
    // Clearing first means a skipped or unreadable file never keeps the previous file's picture.
    Preview->setPixmap(QPixmap());
    Preview->setText("No preview");
    const QFileInfo info(FileName);
    if (!info.isFile() || info.size() > kMaxPreviewBytes)
        return;
    try {
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(FileName.toStdString(), 1);
        const QImage image = DibToQImage(*graphic);
        Preview->setPixmap(QPixmap::fromImage(
            image.scaled(Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        Preview->setText(QString());
    } catch (const std::exception&) {
        // A file that does not read gives no preview; opening it reports why.
    }
}

} // namespace

void SetFileDialogAnswerForTests(std::function<std::string(const QString& Title)> Answer) {
    g_TestAnswer = std::move(Answer);
}

std::string OpenPictureDialog(QWidget* Parent) {
    if (g_TestAnswer)
        return g_TestAnswer("Open");
    QFileDialog dialog(Parent, "Open");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilter(GraphicFilter(GraphicBaseClass())).split(";;")
                          << "All files (*)");
    auto* preview = new QLabel("No preview", &dialog);
    preview->setObjectName("Preview");
    preview->setFixedSize(180, 180);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The preview goes into a new column to the right, spanning all rows. This works only when the
    // widget dialog's layout is a QGridLayout; otherwise the label stays an unplaced child.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& Name) { ShowPreview(preview, Name); });
    // Cancel or an empty selection gives an empty name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string SavePictureDialog(QWidget* Parent, const QString& Title, const TGraphicClass* BaseClass,
                              bool MustExist, const QString& DefaultSuffix) {
    if (g_TestAnswer)
        return g_TestAnswer(Title);
    QFileDialog dialog(Parent, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // MustExist turns the dialog into an open dialog limited to existing files while keeping the
    // caller's title and formats.
    dialog.setAcceptMode(MustExist ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilter(GraphicFilter(BaseClass)).split(";;"));
    if (!DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(DefaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}
