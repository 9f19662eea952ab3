#pragma once

#include <QWidget>

// The notice "Saving AVI file please wait..." shown while a recording is finished: a
// small borderless stay-on-top window in the middle of the screen.
class Tfilesaveform : public QWidget {
public:
    explicit Tfilesaveform(QWidget* Parent = nullptr);

protected:
    void showEvent(QShowEvent* Event) override;
};
