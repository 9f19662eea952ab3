#include "app/AboutBox.h"

#include "app/AppIcon.h"
#include "app/HelpLinks.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace {

// A label that shows a link target, turns blue under the pointer and opens the
// target through the desktop when clicked.
class TLinkLabel : public QLabel {
public:
    // Text and Target are separate, so a label can display a plain address while it opens that
    // address under a scheme prefix.
    TLinkLabel(const QString& Text, QString Target, QWidget* Parent)
        : QLabel(Text, Parent), m_Target(std::move(Target)) {
        setCursor(Qt::PointingHandCursor);
        // The colour is written into WindowText, the role a QLabel paints its text with. The label
        // starts in the palette's link colour.
        SetColour(palette().color(QPalette::Link));
    }

protected:
    // Hovering switches the text to plain blue and leaving restores the link colour, so these two
    // handlers must stay paired.
    void enterEvent(QEnterEvent* Event) override {
        SetColour(Qt::blue);
        QLabel::enterEvent(Event);
    }
    void leaveEvent(QEvent* Event) override {
        SetColour(palette().color(QPalette::Link));
        QLabel::leaveEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // Opens only for a left-button release that ends inside the label, so dragging off the
        // label before releasing cancels the click.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
            QDesktopServices::openUrl(QUrl(m_Target, QUrl::TolerantMode));
        QLabel::mouseReleaseEvent(Event);
    }

private:
    void SetColour(const QColor& Colour) {
        // Copies the current palette and changes one role, because setPalette replaces the label's
        // whole palette.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Colour);
        setPalette(p);
    }
    QString m_Target;
};

} // namespace

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle("About");
    setFixedSize(265, 217);

    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 249, 161);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);

    auto* picture = new QLabel(panel);
    picture->setObjectName("ProgramIcon");
    picture->setGeometry(10, 10, 42, 49);
    picture->setPixmap(AboutPicture());

    auto* product = new QLabel("Snapvane", panel);
    product->setObjectName("ProductName");
    product->setGeometry(64, 12, 175, 20);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    auto* version = new QLabel("Version 2.07", panel);
    version->setObjectName("Version");
    version->setGeometry(64, 34, 175, 18);

    auto* notice = new QLabel(help::kNotice, panel);
    notice->setObjectName("Copyright");
    notice->setGeometry(10, 68, 229, 34);
    notice->setWordWrap(true);

    auto* website = new QLabel("Website:", panel);
    website->setGeometry(10, 108, 60, 18);
    auto* web = new TLinkLabel(help::kWebAddress, "https://" + help::kWebAddress, panel);
    web->setObjectName("WebLink");
    web->setGeometry(72, 108, 170, 18);
    auto* email = new QLabel("Email:", panel);
    email->setGeometry(10, 130, 60, 18);
    auto* mail = new TLinkLabel(help::kSalesAddress, "mailto:" + help::kSalesAddress, panel);
    mail->setObjectName("MailLink");
    mail->setGeometry(72, 130, 170, 18);

    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(95, 180, 75, 27);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
