#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon: a camera lens behind a weather vane's arrow, drawn at the
// usual tray and window sizes.
QIcon AppIcon();

// The design drawn at Size x Size (for the icon theme's larger sizes).
QPixmap AppIconPixmap(int Size);

// The about box's 42 x 49 picture of the same design.
QPixmap AboutPicture();
