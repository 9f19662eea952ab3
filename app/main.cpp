// Program entry: one instance per user session, the main window hidden in the tray.
#include "app/AppInstances.h"
#include "app/Application.h"
#include "app/LvMainForm.h"
#include "app/Settings.h"
#include "imaging/formats/GraphicRegistry.h"
#include "movie/RecorderMessages.h"
#include "platform/AutoRun.h"
#include "platform/HotKeys.h"
#include "platform/Screen.h"
#include "platform/UiHooks.h"
#include "viewer/annotations/AnnotationsModule.h"
#include "viewer/ReadGraphicThread.h"

#include <QCursor>
#include <QFileInfo>
#include <QMetaObject>

#include <iostream>
#include <string>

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
    // Answered before anything starts: no display, no tray, no second instance.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << "Usage: snapvane [FILE]\n"
                         "Screen capture, image viewer and screen recorder in the tray.\n"
                         "FILE opens in the viewer; while Snapvane runs, a second start\n"
                         "hands FILE to the running program.\n\n"
                         "  -h, --help     show this help and exit\n"
                         "      --version  show the version and exit\n";
            return 0;
        }
        if (argument == "--version") {
            std::cout << "snapvane " << SNAPVANE_VERSION << "\n";
            return 0;
        }
    }
    TSnapvaneApplication app(argc, argv);
    InstallCentralExceptionHandler();
    InstallUiHooks();
    RegisterAnnotationHandler();

    // A later start hands its command line to the running instance and ends here,
    // before anything else is touched.
    TAppInstances instances(TAppInstances::DefaultName());
    // File names travel as full paths: the running instance has its own folder.
    QStringList commandLine = app.arguments();
    for (int i = 1; i < commandLine.size(); ++i)
        if (!commandLine[i].startsWith('-'))
            commandLine[i] = QFileInfo(commandLine[i]).absoluteFilePath();
    if (instances.HandOverToRunningInstance(commandLine))
        return 0;

    // The file to show is read while the window, tray and hot keys are built.
    std::shared_ptr<TReadAheadSlot> preload;
    std::string preloadName;
    RegisterProgramFormats();
    for (int i = 1; i < commandLine.size(); ++i) {
        if (commandLine[i].startsWith('-'))
            continue;
        preloadName = commandLine[i].toStdString();
        if (GetGraphicClass(preloadName)) {
            preload = std::make_shared<TReadAheadSlot>();
            StartReadGraphicThread(preload, preload->NewRequest(), preloadName, false);
        }
        break;
    }

    InstallRecorderMessageHandler();
    std::unique_ptr<platform::IHotKeys> hotKeys = platform::CreateX11HotKeys();
    if (!hotKeys)
        hotKeys = platform::CreateNullHotKeys();
    platform::TXdgAutoRun autoRun(platform::TXdgAutoRun::DefaultUserFolder(),
                                  platform::TXdgAutoRun::DefaultSystemFolder());
    std::unique_ptr<platform::IScreen> screen = platform::CreateX11Screen();

    TLVMainForm mainForm({*hotKeys, autoRun, *screen, TSettings::DefaultAppDataFolder(),
                          app.applicationFilePath(), TRecorderApi::Library(), preload,
                          preloadName});
    mainForm.CreateForms();
    // A later start with a file (a file manager's "Open with") shows that file here.
    QObject::connect(&instances, &TAppInstances::InstanceStarted, &mainForm,
                     [&mainForm](const QStringList& CommandLine) {
                         if (mainForm.isVisible()) {
                             mainForm.raise();
                             mainForm.activateWindow();
                         }
                         RunCommand([&mainForm, CommandLine] {
                             mainForm.OpenCommandLineFile(CommandLine, true);
                         });
                     });
    return app.exec();
}
