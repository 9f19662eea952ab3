/*
 * Implements the Movie Capture dialog, which copies its checkbox, rectangle and sound-format
 * choices into a TZAV_SCRMOVIE component and starts a recording. Form_Activate pushes the
 * rectangle and sound format each time the window is activated, and toggling Capture Desktop
 * pushes the rectangle again. Command1_Click pushes cursor, audio, compression and frame rate just
 * before StartCapture. Handlers that can throw on bad input run inside platform::RunGuarded.
 * UpdateRecordingState disables Start Capture and shows the stop-key note while the component
 * reports a recording in progress.
 */
#include "movie/MovieCaptureForm.h"

#include "imaging/Exceptions.h"
#include "movie/ZavScrMovie.h"
#include "platform/CommandGuard.h"
#include "platform/UiHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <thread>

namespace {

// Accepts the trimmed text as a decimal integer: " 12 " gives 12, while an empty field or "12px"
// throws Exception quoting the untrimmed text.
int32_t IntegerOf(const QLineEdit* Edit) {
    bool ok = false;
    const int value = Edit->text().trimmed().toInt(&ok);
    if (!ok)
        throw Exception(
            Format("'%s' is not a valid integer value", Edit->text().toLocal8Bit().constData()));
    return value;
}

} // namespace

TForm1::TForm1(std::function<QString()> StopKeysText, QWidget* Parent, TRecorderApi Api)
    : QDialog(Parent), m_StopKeysText(std::move(StopKeysText)) {
    setWindowTitle("Movie Capture");
    setFixedSize(323, 233);

    Command1 = new QPushButton("Start Capture", this);
    Command1->setGeometry(216, 12, 97, 28);
    Command1->setDefault(true);
    Command2 = new QPushButton("Stop Capture", this);
    Command2->setGeometry(216, 46, 97, 28);
    Command2->hide();

    Check1 = new QCheckBox("Capture Cursor", this);
    Check1->setGeometry(12, 10, 190, 22);
    Check1->setChecked(true);
    Check2 = new QCheckBox("Capture Audio", this);
    Check2->setGeometry(12, 32, 190, 22);
    Check3 = new QCheckBox("Use compression", this);
    Check3->setGeometry(12, 54, 190, 22);
    Check3->setChecked(true);
    Check4 = new QCheckBox("Capture Desktop", this);
    Check4->setGeometry(12, 76, 190, 22);
    Check4->setChecked(true);

    auto* rectangle = new QGroupBox("Rectangle", this);
    rectangle->setGeometry(8, 102, 130, 124);
    const char* labels[] = {"Left", "Top", "Right", "Bottom"};
    QLineEdit** edits[] = {&Text1, &Text2, &Text3, &Text4};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(labels[i], rectangle);
        label->setGeometry(8, 22 + i * 25, 50, 22);
        *edits[i] = new QLineEdit("0", rectangle);
        (*edits[i])->setGeometry(60, 22 + i * 25, 62, 22);
    }

    auto* wave = new QGroupBox("Wave Format", this);
    wave->setGeometry(146, 102, 170, 124);
    const char* captions[] = {"8bit mono 11025", "8bit stereo 22050", "16 bit mono 22050",
                              "16 bit stereo 22050", "16 bit stereo 44100"};
    QRadioButton** options[] = {&Option1, &Option2, &Option3, &Option4, &Option5};
    for (int i = 0; i < 5; ++i) {
        *options[i] = new QRadioButton(captions[i], wave);
        (*options[i])->setGeometry(8, 20 + i * 20, 158, 20);
    }
    Option1->setChecked(true);

    RecordingNote = new QLabel(this);
    RecordingNote->setGeometry(216, 46, 100, 54);
    RecordingNote->setWordWrap(true);
    RecordingNote->hide();

    // The component starts with the file name tmp.avi, which Command1_Click replaces with the
    // chosen path.
    ZAV_SCRMOVIEX1 = new TZAV_SCRMOVIE(this, Api);
    ZAV_SCRMOVIEX1->SetAVIFilename("tmp.avi");

    connect(Command1, &QPushButton::clicked, this,
            [this] { platform::RunGuarded([this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
    connect(Check4, &QCheckBox::toggled, this,
            [this] { platform::RunGuarded([this] { Check4_Click(); }); });
    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(Option3, &QRadioButton::clicked, this, [this] { Option3_Click(); });
    connect(Option4, &QRadioButton::clicked, this, [this] { Option4_Click(); });
    connect(Option5, &QRadioButton::clicked, this, [this] { Option5_Click(); });

    // The save dialog returns the chosen path, or an empty string on cancel, which Command1_Click
    // treats as giving up. Qt appends the default suffix AVI to a typed name that has none.
    RunSaveDialog = [this] {
        QFileDialog dialog(nullptr, QString(), ProgramFolder, "*.avi");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("AVI");
        dialog.selectFile("*.avi");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
}

// Activation reapplies the dialog's settings to the component through Form_Activate; showing only
// refreshes the recording state.
bool TForm1::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate)
        platform::RunGuarded([this] { Form_Activate(); });
    if (Event->type() == QEvent::Show)
        UpdateRecordingState();
    return QDialog::event(Event);
}

// Check2_Click only enables or disables the sound options; the selected format is sent even when
// audio capture is off.
void TForm1::Form_Activate() {
    Check2_Click();
    Check4_Click();
    // The component records what the dialog shows: the selected sound format.
    if (Option2->isChecked())
        Option2_Click();
    else if (Option3->isChecked())
        Option3_Click();
    else if (Option4->isChecked())
        Option4_Click();
    else if (Option5->isChecked())
        Option5_Click();
    else
        Option1_Click();
    UpdateRecordingState();
}

void TForm1::Check2_Click() {
    const bool audio = Check2->isChecked();
    for (QRadioButton* option : {Option1, Option2, Option3, Option4, Option5})
        option->setEnabled(audio);
}

// With Capture Desktop checked, all four edges are 0. A field that is not an integer throws from
// IntegerOf after the edges before it were set, leaving the component with a mix of old and new
// edges; both callers of this handler run it inside RunGuarded.
void TForm1::Check4_Click() {
    const bool desktop = Check4->isChecked();
    for (QLineEdit* edit : {Text1, Text2, Text3, Text4})
        edit->setEnabled(!desktop);
    if (desktop) {
        ZAV_SCRMOVIEX1->SetCaptureLeft(0);
        ZAV_SCRMOVIEX1->SetCaptureTop(0);
        ZAV_SCRMOVIEX1->SetCaptureRight(0);
        ZAV_SCRMOVIEX1->SetCaptureBottom(0);
        return;
    }
    // Top and bottom go one less than typed, left and right as typed.
    ZAV_SCRMOVIEX1->SetCaptureLeft(IntegerOf(Text1));
    ZAV_SCRMOVIEX1->SetCaptureTop(IntegerOf(Text2) - 1);
    ZAV_SCRMOVIEX1->SetCaptureRight(IntegerOf(Text3));
    ZAV_SCRMOVIEX1->SetCaptureBottom(IntegerOf(Text4) - 1);
}

// Each sound option sends its own code to SetWaveFormat; the codes do not follow the order of the
// captions.
void TForm1::Option1_Click() {
    ZAV_SCRMOVIEX1->SetWaveFormat(-1);
}
void TForm1::Option2_Click() {
    ZAV_SCRMOVIEX1->SetWaveFormat(3);
}
void TForm1::Option3_Click() {
    ZAV_SCRMOVIEX1->SetWaveFormat(6);
}
void TForm1::Option4_Click() {
    ZAV_SCRMOVIEX1->SetWaveFormat(1);
}
void TForm1::Option5_Click() {
    ZAV_SCRMOVIEX1->SetWaveFormat(0);
}

// The note occupies the spot of the hidden Stop Capture button; m_StopKeysText supplies the key
// names at each call.
void TForm1::UpdateRecordingState() {
    const bool recording = ZAV_SCRMOVIEX1->Recording();
    Command1->setEnabled(!recording);
    RecordingNote->setVisible(recording);
    if (recording)
        RecordingNote->setText("A movie is being recorded. Press " + m_StopKeysText() +
                               " to stop it.");
}

void TForm1::Command1_Click() {
    // The library records one movie at a time.
    if (ZAV_SCRMOVIEX1->Recording())
        return;
    // The dialog hides before the reminder and the save dialog appear; on cancel it stays hidden
    // and nothing is recorded.
    hide();
    platform::ProcessMessages();
    QMessageBox::information(nullptr, QApplication::applicationDisplayName(),
                             "Remember, to stop capture, press " + m_StopKeysText() +
                                 ".  For long captures, it will take some time to save the "
                                 "file.  Please be patient.");
    platform::ProcessMessages();
    const QString fileName = RunSaveDialog();
    if (fileName.isEmpty())
        return;
    // SaveDialogFileName keeps the last path chosen, and is set only when the dialog was not
    // cancelled.
    SaveDialogFileName = fileName;
    ZAV_SCRMOVIEX1->SetAVIFilename(fileName);
    platform::ProcessMessages();
    ZAV_SCRMOVIEX1->SetCaptureCursor(Check1->isChecked());
    ZAV_SCRMOVIEX1->SetRecordAudio(Check2->isChecked());
    ZAV_SCRMOVIEX1->SetCompressionOptions(Check3->isChecked());
    // The frame rate is fixed at 30, whatever the dialog shows.
    ZAV_SCRMOVIEX1->SetFramesPerSec(30);
    // The one-second pause blocks this GUI-thread handler, so no events are handled until it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    platform::ProcessMessages();
    ZAV_SCRMOVIEX1->StartCapture();
}

void TForm1::Command2_Click() {
    ZAV_SCRMOVIEX1->StopCapture();
}
