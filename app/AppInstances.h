#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// Keeps one instance of the program per user. The first instance listens on a local
// socket named after the user; a later start finds it there, hands over its command
// line and ends. The running instance brings its main window forward when that is
// shown and otherwise ignores the command line.
class TAppInstances : public QObject {
    Q_OBJECT
public:
    // Name: the socket's name (tests pass a private one).
    explicit TAppInstances(QString Name, QObject* Parent = nullptr);
    ~TAppInstances() override;

    // "snapvane-<user id>".
    static QString DefaultName();

    // True when another instance is running; it then has CommandLine. Otherwise this
    // instance starts listening and returns false.
    bool HandOverToRunningInstance(const QStringList& CommandLine);

signals:
    // A later start handed over its command line.
    void InstanceStarted(const QStringList& CommandLine);

private:
    void Accept();

    QString m_Name;
    QLocalServer* m_Server = nullptr;
};
