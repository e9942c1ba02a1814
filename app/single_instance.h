#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One desktop program per user: the first start holds a lock and listens on a local socket in
// the user's runtime folder; a later start hands over to it (the first one then shows its
// window) and ends. Two instances would share one device id and take each other's beacons for
// their own. A lock or socket left by a crashed instance does not block the next start.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // folder: where the lock and the socket live (the user's runtime folder).
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role { primary, handedOver, failed };
    // Becomes the one instance, or hands over to the running one. Blocks for at most about
    // two seconds, before any window exists. failed: neither worked (the folder is not
    // usable); the caller goes on as a lone instance.
    Role claim();

    // The folder this user's instances meet in: XDG_RUNTIME_DIR, else the temporary folder.
    static QString defaultFolder();

signals:
    // A later start asked this instance to come to the front.
    void activationRequested();

private:
    QString socketPath() const;
    bool listen();
    bool handOver();

    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
