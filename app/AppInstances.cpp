#include "app/AppInstances.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

TAppInstances::TAppInstances(QString Name, QObject* Parent)
    : QObject(Parent), m_Name(std::move(Name)) {}

TAppInstances::~TAppInstances() = default;

QString TAppInstances::DefaultName() {
    // In the session's private runtime folder when there is one, so each session (and
    // each test with its own runtime folder) has its own instance.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("snapvane-%1").arg(getuid());
    return runtime.isEmpty() ? name : runtime + "/" + name;
}

bool TAppInstances::HandOverToRunningInstance(const QStringList& CommandLine) {
    // Two starts at the same moment must not both decide they are first.
    QString lockName = m_Name + ".lock";
    if (!lockName.contains('/'))
        lockName = QDir::tempPath() + "/" + lockName;
    QLockFile lock(lockName);
    lock.lock();

    QLocalSocket socket;
    socket.connectToServer(m_Name);
    if (socket.waitForConnected(1000)) {
        socket.write(CommandLine.join(QChar('\n')).toUtf8());
        socket.write("\0", 1);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        return true;
    }
    // Nobody answers: whatever socket file is left belongs to an instance that died.
    QLocalServer::removeServer(m_Name);
    m_Server = new QLocalServer(this);
    m_Server->setSocketOptions(QLocalServer::UserAccessOption);
    m_Server->listen(m_Name);
    connect(m_Server, &QLocalServer::newConnection, this, &TAppInstances::Accept);
    return false;
}

void TAppInstances::Accept() {
    while (QLocalSocket* socket = m_Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
            int end = data.indexOf('\0');
            if (end < 0) {
                socket->setProperty("pending", data);
                return;
            }
            socket->setProperty("pending", QByteArray());
            emit InstanceStarted(QString::fromUtf8(data.left(end)).split(QChar('\n')));
        });
    }
}
