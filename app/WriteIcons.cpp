// Writes the program's icon as PNG files for the desktop's icon theme:
// DIR/NxN/apps/snapvane.png for every size the theme uses.
// Usage: snapvane-write-icons DIR
#include "app/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: snapvane-write-icons DIR\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
        if (!QDir().mkpath(folder) || !AppIconPixmap(size).save(folder + "/snapvane.png", "PNG")) {
            std::fprintf(stderr, "snapvane-write-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
