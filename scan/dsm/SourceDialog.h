#pragma once

// The source's own dialog, shown while the source is enabled with ShowUI: the
// device, mode, resolution and paper source, with Scan and Cancel. Modeless: it runs
// on the events the application forwards, and the source hears of its buttons.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace scan {

class TSaneSource;

class TSourceDialog : public QDialog {
public:
    explicit TSourceDialog(TSaneSource& Source);

    // Busy: a batch is being transferred (the controls are locked). Error: shown
    // under the controls when a scan could not start.
    void SetBusy(bool Busy, const QString& Error);

protected:
    void reject() override;

private:
    TSaneSource& m_Source;
    QComboBox* m_Mode;
    QComboBox* m_Resolution = nullptr;
    QSpinBox* m_ResolutionSpin = nullptr;
    QComboBox* m_PaperSource;
    QLabel* m_Error;
    QPushButton* m_Scan;
};

} // namespace scan
