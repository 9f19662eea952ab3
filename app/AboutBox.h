#pragma once

#include <QDialog>

// "About": the program's picture, name and version, the vendor's notice, web and
// mail addresses (both open through the desktop when clicked), and OK.
class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* Parent = nullptr);
};
