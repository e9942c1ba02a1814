#pragma once

#include "models/transfer_record.h"
#include "services/inbox_tree.h"
#include "services/incoming_folders.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class HttpServer;
class HttpRequest;

// The HTTP side of an instance: GET /health answers what the instance reports of itself, and
// each POST /transfer becomes one Reception that stores a file in the inbox. The files of a
// sent folder make one entry together (IncomingFolders).
class Receiver : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    // The JSON body of the health answer.
    using HealthReport = std::function<QByteArray()>;

    Receiver(Clock now, HealthReport health, QObject *parent = nullptr);
    ~Receiver() override;

    // Binds all IPv4 interfaces on a port the system picks; throws std::runtime_error.
    void open();
    // Drops the server and every reception in progress at once; nothing when there is none.
    // Receptions cut off here fail on their own right after, removing their partial files.
    void close();
    // The bound port, or 0 while closed.
    quint16 port() const;

    void setInbox(const QString &inbox) { m_inbox = inbox; }
    const QString &inbox() const { return m_inbox; }

    // Cuts the reception with this entry id off; it then fails with "Cancelled". For a
    // folder's entry, cuts its files under way off and refuses its later files (answered
    // Protocol::folderRefusedStatus), and the entry fails with "Cancelled". False when no
    // reception under way and no folder has that id.
    bool cancel(const QString &id);

signals:
    // A reception under way: its receiving entry once its head is understood, then the same
    // entry with progress.
    void receiving(const TransferRecord &entry);
    // A file was stored whole: the entry, now received.
    void received(const TransferRecord &entry);
    // A reception that had its entry failed: the entry, now failed with the reason.
    void receptionFailed(const TransferRecord &entry);
    // The entry of a folder coming in, as its files go: receiving while one is under way,
    // received or failed in between and after the last. Its files are on none of the signals
    // above.
    void folderChanged(const TransferRecord &entry);
    // A file of a folder coming in, as it goes: receiving, received or failed, named by its
    // path in the inbox.
    void folderFileChanged(const TransferRecord &entry);

private:
    // A request may outlive this object (connections end on their own after a close), so it is
    // served through a guarded pointer that every step checks.
    static QCoro::Task<> serve(QPointer<Receiver> self, HttpRequest &request);
    static QCoro::Task<> receive(QPointer<Receiver> self, HttpRequest &request);
    // Emits a file's entry as it goes, or its folder's entry and the file as one of its files.
    void tell(const std::optional<IncomingFolders::Key> &folder, const TransferRecord &file);

    Clock m_now;
    HealthReport m_health;
    QString m_inbox;
    std::unique_ptr<HttpServer> m_server;
    QHash<QString, HttpRequest *> m_underWay; // by entry id; valid while the reception runs
    QSet<QString> m_cancelled;
    TopFolders m_topFolders;
    IncomingFolders m_folders;
};
