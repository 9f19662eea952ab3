// GoogleTest entry for the scanning tests: a QApplication on the offscreen platform
// (the source's dialogs are widgets) and our source manager from the build tree.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SNAPVANE_TWAIN_DSM", SNAPVANE_DSM_PATH, 0);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
