// GoogleTest entry for the scanning tests: a QApplication on the offscreen platform
// (the source's dialogs are widgets) and our source manager from the build tree.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SNAPVANE_TWAIN_DSM", SNAPVANE_DSM_PATH, 0);
    // Kept loaded so that a leak checker can name the test backend in its stacks
    // (tests/scan/lsan.supp); SANE's loader would unload it at every sane_exit.
    dlopen(SNAPVANE_SANE_TEST_BACKEND, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
