#pragma once

#include <QDialog>

class QComboBox;
class TLVMainForm;

// "HotKey Setup": the texts of the stop-capture and print-screen hot keys. Shown
// modeless from the tray and only hidden afterwards, so the boxes keep their texts.
// Nothing typed is checked: OK stores it as it stands.
class THotKeyDlg : public QDialog {
public:
    explicit THotKeyDlg(TLVMainForm& MainForm);

    QComboBox* ComboBox1; // stop capture
    QComboBox* ComboBox2; // print screen

    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();

    // The 100 entries both boxes offer, in order.
    static QStringList HotKeyChoices();

protected:
    void showEvent(QShowEvent* Event) override;
    void reject() override;

private:
    TLVMainForm& m_MainForm;
};
