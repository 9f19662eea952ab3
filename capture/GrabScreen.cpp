#include "capture/GrabScreen.h"

#include "capture/PickerForm.h"
#include "imaging/Exceptions.h"
#include "platform/Screen.h"
#include "platform/UiHooks.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cstdint>
#include <thread>

platform::TScreenRect PickedRect;

QImage GrabScreenRect(platform::IScreen& Screen, const platform::TScreenRect& Rect) {
    const int width = Rect.Right - Rect.Left;
    const int height = Rect.Bottom - Rect.Top;
    if (width <= 0 || height <= 0)
        return QImage();
    // More than 2 GiB of pixels is refused before anything is taken from memory.
    constexpr int64_t kMaxBytes = int64_t(1) << 31;
    if (int64_t(width) * height * 3 > kMaxBytes)
        throw EOutOfResources("Out of system resources");
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull())
        throw EOutOfResources("Out of system resources");
    if (!Screen.Grab(Rect.Left, Rect.Top, width, height, image.bits(),
                     size_t(image.bytesPerLine())))
        throw Exception("The screen cannot be read");
    return image;
}

platform::TScreenRect PrimaryScreenRect() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(0, 0));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Device pixels: the grab works on the X server's pixels.
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    return {0, 0, size.width(), size.height()};
}

QImage GrabScreen(platform::IScreen& Screen) {
    return GrabScreenRect(Screen, PrimaryScreenRect());
}

void PickWindow(platform::IScreen& Screen) {
    bool picked = false;
    {
        TForm3 overlay(Screen);
        picked = overlay.exec() == QDialog::Accepted;
        // Gone from the screen before the windows below are looked at.
    }
    platform::ProcessMessages();
    if (picked) {
        // The windows that the overlay covered repaint meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::ProcessMessages();
    }
    int x = 0, y = 0;
    platform::TScreenRect rect;
    if (Screen.PointerPosition(x, y) && Screen.WindowRectAt(x, y, rect))
        PickedRect = rect;
}
