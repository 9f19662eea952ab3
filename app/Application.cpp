/*
 * Sets up the application object and the central exception path. notify catches anything thrown
 * out of event delivery and passes it to the platform's command exception handler, which
 * InstallCentralExceptionHandler sets to ShowCommandException. That function turns the exception
 * into text. The text goes to the test sink when one is set, to standard error when no application
 * object exists, and otherwise to a modal critical box.
 */
#include "app/Application.h"

#include "imaging/Exceptions.h"
#include "platform/CommandGuard.h"

#include <QMessageBox>

#include <cstdio>

namespace {
std::function<void(const QString&)> g_Sink;
}

TSnapvaneApplication::TSnapvaneApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
    setApplicationName("Snapvane");
    setApplicationVersion("2.07");
    // Closing the last window does not quit, so the program keeps running with no window open.
    setQuitOnLastWindowClosed(false);
}

bool TSnapvaneApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        platform::HandleCommandException(std::current_exception());
    }
    // Reached only after a caught exception; the event is then reported as unhandled.
    return false;
}

void ShowCommandException(std::exception_ptr Error) {
    QString message;
    try {
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (g_Sink) {
        g_Sink(message);
        return;
    }
    if (!qApp) {
        std::fprintf(stderr, "Snapvane: %s\n", message.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok);
    box.exec();
}

void InstallCentralExceptionHandler() {
    platform::SetCommandExceptionHandler(ShowCommandException);
}

void RunCommand(const std::function<void()>& Command) {
    platform::RunGuarded(Command);
}

void SetExceptionSinkForTests(std::function<void(const QString&)> Sink) {
    g_Sink = std::move(Sink);
}
