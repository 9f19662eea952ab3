/*
 * Builds the hot-key setup dialog: two editable combo boxes that offer the same fixed list of key
 * names. When the dialog shows, the stop-capture box is filled from the main form's saved text. OK
 * converts the first box's text into a shortcut for the main form's global hot key, stores both
 * texts in the main form and the settings, and refreshes the tray tip. Both buttons run through
 * Guarded, so exceptions reach the central handler. Every way out hides the dialog.
 */
#include "app/HotKeyDlg.h"

#include "app/AppHotKey.h"
#include "app/Application.h"
#include "app/HotKeyText.h"
#include "app/LvMainForm.h"
#include "app/Settings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

THotKeyDlg::THotKeyDlg(TLVMainForm& MainForm) : m_MainForm(MainForm) {
    setWindowTitle("HotKey Setup");
    setFixedSize(209, 176);

    auto* frame = new QGroupBox(this);
    frame->setGeometry(8, 6, 193, 124);
    auto* label1 = new QLabel("Stop Capture HotKey", frame);
    label1->setGeometry(12, 10, 170, 18);
    ComboBox1 = new QComboBox(frame);
    ComboBox1->setGeometry(12, 30, 170, 26);
    auto* label2 = new QLabel("Print Screen HotKey", frame);
    label2->setGeometry(12, 64, 170, 18);
    ComboBox2 = new QComboBox(frame);
    ComboBox2->setGeometry(12, 84, 170, 26);
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->setEditable(true);
        // NoInsert keeps typed text out of the list, so the choices stay fixed while any text can
        // still be typed.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(HotKeyChoices());
    }
    // The second box is set only here, since FormShow touches only the first one.
    ComboBox1->setEditText("Ctrl+Alt+S");
    ComboBox2->setEditText("Ctrl+Alt+P");

    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(38, 140, 75, 27);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(120, 140, 75, 27);
    connect(ok, &QPushButton::clicked, this, Guarded([this] { OKBtnClick(); }));
    connect(cancel, &QPushButton::clicked, this, Guarded([this] { CancelBtnClick(); }));
}

QStringList THotKeyDlg::HotKeyChoices() {
    QStringList choices;
    // Produces 26 Ctrl letters, 26 Ctrl+Alt letters, then 48 function keys in four prefix groups:
    // 100 choices in all, ending with "Shift+Ctrl+F12".
    for (const char* prefix : {"Ctrl+", "Ctrl+Alt+"})
        for (char c = 'A'; c <= 'Z'; ++c)
            choices << prefix + QString(QChar(c));
    for (const char* prefix : {"", "Ctrl+", "Shift+", "Shift+Ctrl+"})
        for (int f = 1; f <= 12; ++f)
            choices << QString("%1F%2").arg(prefix).arg(f);
    return choices;
}

void THotKeyDlg::showEvent(QShowEvent* Event) {
    // Run through RunCommand so an exception in FormShow goes to the central handler, and the base
    // show still follows.
    RunCommand([this] { FormShow(); });
    QDialog::showEvent(Event);
}

void THotKeyDlg::FormShow() {
    // A blank or whitespace-only saved text leaves the box's current text in place.
    if (!m_MainForm.CaptureKeys.trimmed().isEmpty())
        ComboBox1->setEditText(m_MainForm.CaptureKeys);
}

void THotKeyDlg::OKBtnClick() {
    // Only the first box drives a live hot key; the second box's text is only stored.
    m_MainForm.GlobalHotKey->SetHotKey(TextToShortCut(ComboBox1->currentText().toStdString()));
    m_MainForm.CaptureKeys = ComboBox1->currentText();
    m_MainForm.PrintScreenKeys = ComboBox2->currentText();
    // The tip follows at once; the print-screen key itself changes at the next start.
    m_MainForm.JvTrayIcon1MouseMove();
    m_MainForm.Settings().WriteString(settings::kCaptureSettings, settings::kCaptureKeys,
                                      m_MainForm.CaptureKeys.toStdString());
    m_MainForm.Settings().WriteString(settings::kCaptureSettings, settings::kPrintScreenKeys,
                                      m_MainForm.PrintScreenKeys.toStdString());
    hide();
}

void THotKeyDlg::CancelBtnClick() {
    hide();
}

// Escape and the close box hide the dialog the way Cancel does.
void THotKeyDlg::reject() {
    hide();
}
