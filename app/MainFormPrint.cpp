// Printing: File > Print and Print Setup with the toolbar's Print button, and the
// tray's Print Screen (its entry, the icon's double-click and the hot key) with the
// options it prints with.
#include "app/Application.h"
#include "app/LvMainForm.h"
#include "app/PrintOptionForm.h"
#include "app/Settings.h"
#include "capture/DibGraphicPrinter.h"
#include "capture/GrabScreen.h"
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "viewer/ImageScrollBox.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPrintDialog>
#include <QThread>

#include <cmath>

namespace {

// The Print Screen options in the settings file: the mode as its number, the width
// and height in inches as the user typed them.
constexpr const char* kPrintScreenSection = "PrintScreen";
constexpr const char* kModeKey = "Mode";
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";

// A number in the user's notation (their decimal separator).
double TextToFloat(const QString& Text) {
    bool ok = false;
    const double value = QLocale().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        throw Exception(
            Format("'%s' is not a valid floating point value", Text.toStdString().c_str()));
    return value;
}

// The options the print options dialog was left with.
struct TPrintOptions {
    TPrintSizeMode Mode = smFullPage;
    double Width = 5.0;
    double Height = 5.0;
};

TPrintOptions ReadOptions(const TPrintOptionForm& Form) {
    TPrintOptions options;
    options.Mode = Form.SelectedMode();
    options.Width = TextToFloat(Form.WidthFld->text());
    options.Height = TextToFloat(Form.HeightFld->text());
    return options;
}

// One job on the current printer with the caller's job handling: the printer's own
// orientation, no title; a failed job is aborted so that the next one can start.
void PrintInOwnJob(TDibGraphic& Graphic, const TPrintOptions& Options) {
    TDibGraphicPrinter printer;
    printer.AutoDoc = false;
    printer.SetMode(Options.Mode);
    printer.Width = Options.Width;
    printer.Height = Options.Height;
    BeginDoc();
    try {
        printer.Print(Graphic);
        EndDoc();
    } catch (...) {
        AbortDoc();
        throw;
    }
}

} // namespace

void TLVMainForm::ConnectPrintCommands() {
    PrintScreenOptions1 = new QAction("Print Screen Options ...", PopupMenu1);
    PrintScreenOptions1->setObjectName("PrintScreenOptions1");
    PrintScreenOptions1->setStatusTip("Choose how Print Screen fits the screen onto the page");
    PrintScreenOptions1->setToolTip(PrintScreenOptions1->statusTip());
    const QList<QAction*> entries = PopupMenu1->actions();
    const qsizetype after = entries.indexOf(PrintScreen1);
    PopupMenu1->insertAction(after + 1 < entries.size() ? entries[after + 1] : nullptr,
                             PrintScreenOptions1);
    connect(PrintScreen1, &QAction::triggered, this, Guarded([this] { PrintScreen(); }));
    connect(PrintScreenOptions1, &QAction::triggered, this,
            Guarded([this] { PrintScreenOptions1Click(); }));
}

void TLVMainForm::PrintMenuClick() {
    TDibGraphic& image = ImageScrollBox->Graphic();
    if (!WindowCaptured) {
        // The grab takes the place of the displayed image: unsaved edits are offered
        // for saving first rather than lost.
        ConfirmSaveChanges();
        image.LoadFromBitmapHandle(GrabScreen(Screen()));
        ImageScrollBox->Redraw(true);
    }
    WindowCaptured = false;
    TPrintOptions options;
    {
        TPrintOptionForm form(this);
        if (form.exec() != QDialog::Accepted)
            return;
        options = ReadOptions(form);
    }
    PrintInOwnJob(image, options);
}

void TLVMainForm::PrintSetupMenuClick() {
    // The dialog works on the current printer itself, so what is chosen there stays
    // for every later job of the run.
    QPrintDialog dialog(&Printer(), this);
    dialog.setWindowTitle("Print Setup");
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.exec();
}

// Options stored by the tray's Print Screen Options; Full Page, 5 × 5 inches when
// there are none or they do not read.
TPrintSizeMode TLVMainForm::PrintScreenMode(double& Width, double& Height) const {
    const TSettings& settings = Settings();
    bool ok = false;
    const int mode =
        QString::fromStdString(settings.ReadString(kPrintScreenSection, kModeKey, "1")).toInt(&ok);
    auto inches = [&](const char* Key) {
        bool valid = false;
        const double value =
            QString::fromStdString(settings.ReadString(kPrintScreenSection, Key, "5"))
                .toDouble(&valid);
        return valid && std::isfinite(value) && value > 0 ? value : 5.0;
    };
    Width = inches(kWidthKey);
    Height = inches(kHeightKey);
    return ok && mode >= smOriginalSize && mode <= smStretchToPage ? TPrintSizeMode(mode)
                                                                   : smFullPage;
}

void TLVMainForm::PrintScreenOptions1Click() {
    TPrintOptionForm form(this);
    double width = 5.0, height = 5.0;
    form.SelectMode(PrintScreenMode(width, height));
    form.WidthFld->setText(QLocale().toString(width));
    form.HeightFld->setText(QLocale().toString(height));
    if (form.exec() != QDialog::Accepted)
        return;
    const TPrintOptions options = ReadOptions(form);
    const TSettings& settings = Settings();
    // Stored in the C notation, whatever the user's.
    settings.WriteString(kPrintScreenSection, kModeKey, std::to_string(int(options.Mode)));
    settings.WriteString(kPrintScreenSection, kWidthKey,
                         QString::number(options.Width).toStdString());
    settings.WriteString(kPrintScreenSection, kHeightKey,
                         QString::number(options.Height).toStdString());
}

void TLVMainForm::PrintScreen() {
    // The tray menu goes away and the windows behind it repaint before the grab.
    QCoreApplication::processEvents();
    QThread::msleep(500);
    QCoreApplication::processEvents();
    KeepForUndo();
    TDibGraphic& image = ImageScrollBox->Graphic();
    image.FreeImage();
    ShowCapture(GrabScreen(Screen()));
    TPrintOptions options;
    options.Mode = PrintScreenMode(options.Width, options.Height);
    PrintInOwnJob(image, options);
}
