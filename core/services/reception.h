#pragma once

#include "models/transfer_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class HttpRequest;
class TopFolders;

// One file coming in on a POST: from the request's head to a complete file in the inbox.
// Nothing is left in the inbox unless the whole body arrived: on Linux the body goes into an
// unnamed file that is named only when whole; where the inbox's file system cannot make
// unnamed files, the named file is removed on failure and at the program's end.
class Reception
{
public:
    using Clock = std::function<QDateTime()>;
    // The entry as it goes: first receiving (as soon as the head is understood and the file's
    // folders are open, or failed to open), then with progress now and then.
    using Update = std::function<void(const TransferRecord &entry)>;

    // topFolders: the receiver's memory of the top folder each sent folder got; without it,
    // each file of a folder chooses on its own.
    Reception(HttpRequest &request, QString inbox, Clock now, QString id, Update update,
              TopFolders *topFolders = nullptr);

    // Whether unnamed files are tried at all (on by default); off, every reception takes the
    // path of file systems that refuse them.
    static void setUnnamedFilesEnabled(bool enabled);

    // Stores the body under the first free name (inside the folders its relative path names,
    // for a file of a folder) and returns the received entry, whose progress ends at the file's
    // size. Throws RequestRefused (inbox_tree.h) for a request that asks for a place it may not
    // have, before any entry; std::runtime_error with the reason when the file cannot be
    // stored whole.
    QCoro::Task<TransferRecord> run();

private:
    HttpRequest &m_request;
    QString m_inbox;
    Clock m_now;
    QString m_id;
    Update m_update;
    TopFolders *m_topFolders;
};
