#include "single_instance.h"

#include "log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QByteArray activate = QByteArrayLiteral("activate\n");

QString userSuffix()
{
    return QString::number(::getuid());
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)),
      m_lock(QDir(m_folder).filePath(QStringLiteral("tovaro-%1.lock").arg(userSuffix())))
{
    // A live holder keeps its lock however long it runs; only a dead one's lock is stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("tovaro-%1.socket").arg(userSuffix()));
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

SingleInstance::Role SingleInstance::claim()
{
    // The holder of the lock may still be between taking it and listening: try for a while.
    const QDeadlineTimer deadline(2s);
    do {
        if (m_lock.tryLock(0))
            return listen() ? Role::primary : Role::failed;
        if (m_lock.error() == QLockFile::PermissionError ||
            m_lock.error() == QLockFile::UnknownError)
            return Role::failed;
        if (handOver())
            return Role::handedOver;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Role::failed;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    // Whatever is at the path was left by an instance that no longer holds the lock.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        Log::line(QStringLiteral("cannot listen for later starts at %1: %2")
                      .arg(path, m_server->errorString()));
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one short message counts; anything else is dropped with its sender.
                if (socket->bytesAvailable() > 64 || !socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                if (socket->readLine() == activate)
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(500))
        return false;
    socket.write(activate);
    if (!socket.waitForBytesWritten(500))
        return false;
    // The running instance closes once it has taken the message.
    socket.waitForDisconnected(1000);
    return true;
}
