/*
 * Builds a fixed-size frameless window holding one raised, centred label, and centres that window
 * on the primary screen each time it is shown.
 */
#include "movie/FileSaveForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

Tfilesaveform::Tfilesaveform(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint) {
    setFixedSize(186 + 4, 51 + 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QLabel("Saving AVI file please wait...", this);
    panel->setObjectName("Panel1");
    panel->setAlignment(Qt::AlignCenter);
    // The window's own 2-pixel border around the raised panel.
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    layout->addWidget(panel);
}

void Tfilesaveform::showEvent(QShowEvent* Event) {
    // Without a primary screen the window keeps its current position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QWidget::showEvent(Event);
}
