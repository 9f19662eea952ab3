#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object: its title "Snapvane" heads every message box, and it is
// the central handler for exceptions that leave a command.
class TSnapvaneApplication : public QApplication {
public:
    TSnapvaneApplication(int& Argc, char** Argv);

    // Catches what an event handler lets through, so one failed command never ends
    // the program.
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Shows the exception that ended a command: a message box with its text, titled with
// the application title; EAbort ends the command silently. Installed as the
// platform's command exception handler by InstallCentralExceptionHandler.
void ShowCommandException(std::exception_ptr Error);
void InstallCentralExceptionHandler();

// A slot wrapper: Guarded(f) is a callable that runs f through platform::RunGuarded.
template <typename F> auto Guarded(F Command) {
    return [Command](auto&&...) { RunCommand(Command); };
}
void RunCommand(const std::function<void()>& Command);

// Lets tests see what the central handler would show instead of a modal box.
void SetExceptionSinkForTests(std::function<void(const QString& Message)> Sink);
