#pragma once

#include "models/transfer_record.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

// Tells the user about files that arrived while the window was out of sight, with a desktop
// notification (the freedesktop notification service on the session bus). Files that arrive
// close together make one notice, so a folder of photos is one notice, not a hundred. Without
// a session bus or a notification service nothing is shown, and the log says so once.
class ArrivalNotices : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Whether the window is on screen and active: then the user sees the list already.
        std::function<bool()> windowInFront;
        std::function<QString()> inboxPath;
        // Starts a program with arguments, not waited for; throws when it cannot start.
        std::function<void(const QString &program, const QStringList &arguments)> startDetached;
        // How long after a file the next one still joins its notice.
        std::chrono::milliseconds quietGap{2000};
    };

    explicit ArrivalNotices(Dependencies dependencies, QObject *parent = nullptr);

    // Follows the activity list and the files of folders: a reception that ended well joins
    // the current burst.
    void recordTransfer(const TransferRecord &record);

private slots:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Arrival
    {
        QString id;
        QString fileName;
        QString peerName;
    };
    struct Notice
    {
        QString summary;
        QString body;
        // The files in the inbox the notice is about.
        QStringList paths;
    };

    Notice summarise(const QList<Arrival> &arrivals) const;
    QCoro::Task<> show(Notice notice);
    QCoro::Task<> showInFolder(Notice notice);
    void open(const QString &path);
    void tellUnavailable(const QString &why);

    Dependencies m_dependencies;
    QList<Arrival> m_burst;
    QTimer m_quiet;
    // Notices on screen by the id the notification service gave them, for their actions.
    QHash<uint, Notice> m_shown;
    bool m_toldUnavailable = false;
};
