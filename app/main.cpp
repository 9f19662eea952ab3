// Program entry: one instance per user session, the main window hidden in the tray.
#include "app/AppInstances.h"
#include "app/Application.h"
#include "app/LvMainForm.h"
#include "app/Settings.h"
#include "movie/RecorderMessages.h"
#include "platform/AutoRun.h"
#include "platform/HotKeys.h"
#include "platform/Screen.h"
#include "platform/UiHooks.h"

#include <QCursor>
#include <QMetaObject>

namespace {

void InstallUiHooks() {
    platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    platform::SetPostToUiThreadHook([](std::function<void()> Work) {
        QMetaObject::invokeMethod(qApp, std::move(Work), Qt::QueuedConnection);
    });
    platform::SetBusyCursorHook([](bool Busy) {
        if (Busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
}

} // namespace

int main(int argc, char** argv) {
    TSnapvaneApplication app(argc, argv);
    InstallCentralExceptionHandler();
    InstallUiHooks();

    // A later start hands its command line to the running instance and ends here,
    // before anything else is touched.
    TAppInstances instances(TAppInstances::DefaultName());
    if (instances.HandOverToRunningInstance(app.arguments()))
        return 0;

    InstallRecorderMessageHandler();
    std::unique_ptr<platform::IHotKeys> hotKeys = platform::CreateX11HotKeys();
    if (!hotKeys)
        hotKeys = platform::CreateNullHotKeys();
    platform::TXdgAutoRun autoRun(platform::TXdgAutoRun::DefaultUserFolder(),
                                  platform::TXdgAutoRun::DefaultSystemFolder());
    std::unique_ptr<platform::IScreen> screen = platform::CreateX11Screen();

    TLVMainForm mainForm(
        {*hotKeys, autoRun, *screen, TSettings::DefaultAppDataFolder(), app.applicationFilePath()});
    mainForm.CreateForms();
    QObject::connect(&instances, &TAppInstances::InstanceStarted, &mainForm, [&mainForm] {
        if (mainForm.isVisible()) {
            mainForm.raise();
            mainForm.activateWindow();
        }
    });
    return app.exec();
}
