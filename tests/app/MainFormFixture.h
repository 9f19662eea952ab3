#pragma once

// A main window over fake hot keys and screen, private settings and autostart
// folders, a recorder that records nothing, and the central handler's messages
// collected in Shown instead of shown in a box.
#include "FakeServices.h"
#include "TestFolder.h"
#include "app/Application.h"
#include "app/LvMainForm.h"
#include "platform/AutoRun.h"

#include <gtest/gtest.h>

#include <memory>

namespace testing_app {

class TMainFormFixture : public ::testing::Test {
protected:
    TTestFolder Folder;
    TFakeHotKeys HotKeys;
    TSolidScreen Screen;
    std::unique_ptr<platform::TXdgAutoRun> AutoRun;
    std::unique_ptr<TLVMainForm> Form;
    QStringList Shown; // what the central handler showed

    void SetUp() override {
        AutoRun = std::make_unique<platform::TXdgAutoRun>(Folder.StdPath("autostart"),
                                                          Folder.StdPath("system-autostart"));
        SetExceptionSinkForTests([this](const QString& Message) { Shown << Message; });
        InstallCentralExceptionHandler();
    }
    void TearDown() override {
        Form.reset();
        SetExceptionSinkForTests(nullptr);
    }

    // A new main window on this fixture's folders (the settings of an earlier one stay).
    void StartForm() {
        Form.reset(); // one window (and one scanner object) at a time
        Form = std::make_unique<TLVMainForm>(TMainFormServices{
            HotKeys, *AutoRun, Screen, Folder.StdPath("config"), Folder.Path("bin/snapvane"),
            TRecorderApi{&NoStart, &NoStop, &NoProcessor}});
    }

private:
    static int32_t NoStart(int32_t, int32_t, int32_t, const char*, int32_t, int32_t, int32_t,
                           int32_t, int32_t, int32_t, int32_t, int32_t) {
        return 0;
    }
    static int32_t NoStop() { return 0; }
    static void NoProcessor(RecordProgressProc) {}
};

} // namespace testing_app
