#pragma once

// Shared by the viewer's widget tests: a shown window holding one scroll box of a
// known client size, pictures made in code, and mouse input with explicit buttons.
#include "imaging/DibGraphic.h"
#include "viewer/DisplayImage.h"
#include "viewer/ImageScrollBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>

namespace testing_viewer {

// A window whose scroll box is Width x Height pixels at (0, 0).
struct TViewerWindow {
    QWidget Window;
    TImageScrollBox* Box;
    explicit TViewerWindow(int Width = 800, int Height = 600) {
        Window.resize(Width, Height);
        Box = new TImageScrollBox(&Window);
        Box->setGeometry(0, 0, Width, Height);
        Window.show();
        QApplication::processEvents();
    }
};

// A true-colour picture whose pixel (x, y) has red x, green y and blue x ^ y (low
// bytes): every pixel tells where it came from.
inline std::unique_ptr<TDibGraphic> MakeGradient(int Width, int Height,
                                                 TImageFormat Format = ifTrueColor) {
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, Format, nullptr, 96, 96);
    if (Format == ifTrueColor) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                g->SetPixel(x, y, RGBToColor(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    } else if (Format == ifBlackWhite) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                g->SetPixelIndex(x, y, (x / 2 + y) & 1);
    }
    return g;
}

inline void SendMouse(QWidget* Target, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
                      Qt::MouseButtons Buttons) {
    QMouseEvent event(Type, QPointF(Pos), Target->mapToGlobal(QPointF(Pos)), Button, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &event);
}

// Press at From, move in steps to To, release there: all on Target, left button.
inline void Drag(QWidget* Target, QPoint From, QPoint To, int Steps = 4) {
    SendMouse(Target, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= Steps; ++i) {
        const QPoint p = From + (To - From) * i / Steps;
        SendMouse(Target, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    SendMouse(Target, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
}

inline QWidget* ImageWidget(TImageScrollBox& Box) {
    return &Box.DisplayImage();
}

} // namespace testing_viewer
