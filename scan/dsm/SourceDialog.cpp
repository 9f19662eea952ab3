#include "scan/dsm/SourceDialog.h"

#include "scan/dsm/SaneSource.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace scan {

using namespace twain;

// Builds the source's modeless settings dialog from the source's current settings and the
// resolutions its device allows, and hands the user's choice back to the source. Scan passes a
// filled-in TSourceSettings to DialogScan. Cancel, Escape or closing the window reaches
// DialogCancel through reject. The source calls SetBusy to lock the controls during a batch and to
// show an error when a start fails. The dialog never accepts or rejects itself, so it stays open
// until the source closes it.
TSourceDialog::TSourceDialog(TSaneSource& Source) : QDialog(nullptr), m_Source(Source) {
    setObjectName("SourceDialog");
    setWindowTitle(QString::fromStdString(Source.SaneName()));
    // Kept off so that closing the window cannot delete an object the source still owns through
    // its unique_ptr.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const TSourceSettings& s = Source.Settings();

    auto* form = new QFormLayout;
    auto* device = new QLabel(QString::fromStdString(Source.SaneName()), this);
    device->setObjectName("Device");
    form->addRow("Device:", device);

    m_Mode = new QComboBox(this);
    m_Mode->setObjectName("Mode");
    m_Mode->addItem("Line art", TWPT_BW);
    m_Mode->addItem("Grey", TWPT_GRAY);
    m_Mode->addItem("Colour", TWPT_RGB);
    // A PixelType that is not in the list makes findData return -1, which leaves no mode selected.
    m_Mode->setCurrentIndex(m_Mode->findData(s.PixelType));
    form->addRow("Mode:", m_Mode);

    bool range = true;
    const std::vector<int> resolutions = Source.Resolutions(range);
    // When Resolutions sets range, it must return at least two values, {min, max}, which become
    // the spin box limits; otherwise a combo lists each allowed value.
    if (range) {
        m_ResolutionSpin = new QSpinBox(this);
        m_ResolutionSpin->setObjectName("Resolution");
        m_ResolutionSpin->setRange(resolutions[0], resolutions[1]);
        m_ResolutionSpin->setSuffix(" dpi");
        m_ResolutionSpin->setValue(int(s.Resolution));
        form->addRow("Resolution:", m_ResolutionSpin);
    } else {
        m_Resolution = new QComboBox(this);
        m_Resolution->setObjectName("Resolution");
        for (int r : resolutions)
            m_Resolution->addItem(QString::number(r) + " dpi", r);
        // If the current resolution is not among the listed values, findData gives -1 and std::max
        // selects the first entry instead of none.
        m_Resolution->setCurrentIndex(std::max(0, m_Resolution->findData(int(s.Resolution))));
        form->addRow("Resolution:", m_Resolution);
    }

    m_PaperSource = new QComboBox(this);
    m_PaperSource->setObjectName("PaperSource");
    m_PaperSource->addItem("Flatbed", false);
    if (Source.HasFeeder())
        m_PaperSource->addItem("Document feeder", true);
    // Row 1 exists only when the device has a feeder, so a saved Feeder setting is applied only
    // then.
    m_PaperSource->setCurrentIndex(s.Feeder && Source.HasFeeder() ? 1 : 0);
    form->addRow("Source:", m_PaperSource);

    m_Error = new QLabel(this);
    m_Error->setObjectName("Error");
    m_Error->setStyleSheet("color: #a00000");
    m_Error->hide();

    auto* buttons = new QDialogButtonBox(this);
    m_Scan = buttons->addButton("Scan", QDialogButtonBox::AcceptRole);
    m_Scan->setObjectName("Scan");
    m_Scan->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("Cancel");
    connect(m_Scan, &QPushButton::clicked, this, [this] {
        // Starts from the current settings so that fields the dialog does not show, such as
        // XferCount and Indicators, carry over unchanged.
        TSourceSettings chosen = m_Source.Settings();
        chosen.PixelType = uint16_t(m_Mode->currentData().toInt());
        // The bit depth follows from the mode: 1 for line art, 24 for colour and 8 for grey.
        chosen.BitDepth = chosen.PixelType == TWPT_BW ? 1 : chosen.PixelType == TWPT_RGB ? 24 : 8;
        chosen.Resolution =
            m_ResolutionSpin ? m_ResolutionSpin->value() : m_Resolution->currentData().toInt();
        chosen.Feeder = m_PaperSource->currentData().toBool();
        m_Error->hide();
        m_Source.DialogScan(chosen);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_Error);
    layout->addWidget(buttons);
}

void TSourceDialog::SetBusy(bool Busy, const QString& Error) {
    // Every child widget is toggled, labels and buttons included; the error label stays enabled so
    // its text remains readable.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != m_Error)
            w->setEnabled(!Busy);
    m_Error->setText(Error);
    m_Error->setVisible(!Error.isEmpty());
}

void TSourceDialog::reject() {
    // Closing the window or Escape is Cancel; the source closes the dialog when the
    // application disables it.
    m_Source.DialogCancel();
}

} // namespace scan
