#pragma once

#include <QDialog>
#include <QImage>

namespace platform {
class IScreen;
}

// The window picker's overlay: a borderless stay-on-top window over the primary
// screen showing the screen as it was when the overlay was made, with the hand
// cursor. Releasing any mouse button ends its modal run with Accepted.
class TForm3 : public QDialog {
public:
    explicit TForm3(platform::IScreen& Screen);
    ~TForm3() override;

    const QImage& Snapshot() const { return m_Snapshot; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void FormActivate();
    QImage m_Snapshot;
};

// The picker's cursor "CURSOR_1": a 32 x 32 black-and-white hand whose index finger
// points up and to the left, with a shadow to the lower right; the hot spot is the
// finger tip at the top-left pixel.
QCursor PickerCursor();
QImage PickerCursorImage();
