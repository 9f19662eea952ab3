#pragma once

#include "movie/ZavScrMovie.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The "Movie Capture" dialog: the rectangle, cursor, sound, compression and sound
// format of a recording, and the button that starts it. Lives for the whole run and
// is only hidden between uses.
class TForm1 : public QDialog {
public:
    // StopKeysText: the stop-capture hot key as text, for the reminder shown at start.
    // Api: the recorder library's exports (tests pass a stand-in).
    explicit TForm1(std::function<QString()> StopKeysText, QWidget* Parent = nullptr,
                    TRecorderApi Api = TRecorderApi::Library());

    QPushButton* Command1;
    QPushButton* Command2;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QCheckBox* Check4;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QRadioButton* Option4;
    QRadioButton* Option5;
    // Says why "Start Capture" is disabled while a recording runs.
    QLabel* RecordingNote;
    TZAV_SCRMOVIE* ZAV_SCRMOVIEX1;

    // The file chosen in the save dialog; "*.avi" until a movie was started.
    QString SaveDialogFileName = "*.avi";
    // The folder the file dialogs open in: the program's folder.
    QString ProgramFolder;

    void Form_Activate();
    void Check2_Click();
    void Check4_Click();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    void Command1_Click();
    void Command2_Click();

    // Enables "Start Capture" unless a recording runs.
    void UpdateRecordingState();

    // Runs the save dialog; the chosen file, or "" on cancel. Tests replace it.
    std::function<QString()> RunSaveDialog;

protected:
    bool event(QEvent* Event) override;

private:
    std::function<QString()> m_StopKeysText;
};
