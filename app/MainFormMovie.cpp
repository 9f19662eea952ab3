// The Movie submenu and stopping a recording with the stop-capture hot key.
#include "app/LvMainForm.h"
#include "capture/GrabScreen.h"
#include "movie/FileSaveForm.h"
#include "movie/MovieCaptureForm.h"
#include "movie/ZavScrMovie.h"
#include "platform/UiHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)

void TLVMainForm::Capture1Click() {
    // Check4 is cleared by CaptureWindow2Click, which also fills the picked rectangle in, and is
    // set here before the form is shown.
    Form1()->Check4->setChecked(true);
    Form1()->show();
    Form1()->raise();
    Form1()->activateWindow();
}

void TLVMainForm::CaptureWindow2Click() {
    // Messages are handled twice around a 50 ms pause so that the tray menu is gone and the
    // windows behind it repaint before a window is picked.
    platform::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::ProcessMessages();
    // PrintMenuClick reads this flag: while it is set, it prints the displayed image instead of
    // grabbing the screen, then clears it.
    WindowCaptured = true;
    PickWindow(Screen());
    Form1()->Check4->setChecked(false);
    // The picked rectangle goes into Text1 to Text4 as Left, Top, Right, Bottom.
    Form1()->Text1->setText(QString::number(PickedRect.Left));
    Form1()->Text2->setText(QString::number(PickedRect.Top));
    Form1()->Text3->setText(QString::number(PickedRect.Right));
    Form1()->Text4->setText(QString::number(PickedRect.Bottom));
    Form1()->show();
    Form1()->raise();
    Form1()->activateWindow();
}

void TLVMainForm::Play1Click() {
    QString file;
    // While the name is still the bare pattern, the user picks an existing file; otherwise that
    // name is played directly.
    if (Form1()->SaveDialogFileName == "*.avi") {
        QFileDialog dialog(this, QString(), ProgramFolder(), "*.avi");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(".avi");
        dialog.selectFile("*.avi");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        file = dialog.selectedFiles().first();
    } else {
        file = Form1()->SaveDialogFileName;
    }
    OpenWithShell(QUrl::fromLocalFile(file).toString());
}

void TLVMainForm::MakeFLASH1Click() {}

void TLVMainForm::GlobalHotKeyHotKey() {
    qCInfo(lcHotKeys) << "stop-capture hot key";
    TZAV_SCRMOVIE* movie = Form1()->ZAV_SCRMOVIEX1;
    // Nothing to stop, or already stopping (the wait below processes further presses):
    // no hour-glass, no question about a movie that is not there.
    if (!movie->Recording() || m_Stopping)
        return;
    m_Stopping = true;
    // If Command2's stop runs long, t2 fires during it and t2Timer shows the file-save form; the
    // form is hidden again once the click returns.
    t2->start();
    Form1()->Command2->click();
    t2->stop();
    m_Stopping = false;
    filesaveform()->hide();
    platform::ProcessMessages();
    raise();
    Form1()->UpdateRecordingState();
    // A recording that failed never reports 100; the library has said why already.
    if (movie->Progress() < 100)
        return;
    // Play1Click then plays the name Form1 holds, or asks for a file while that name is still the
    // pattern.
    if (QMessageBox::question(nullptr, QApplication::applicationDisplayName(),
                              "Movie capture stopped.  Play movie?",
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        Play1Click();
}

void TLVMainForm::t2Timer() {
    filesaveform()->show();
}
