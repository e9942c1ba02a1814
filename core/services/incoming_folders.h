#pragma once

#include "models/transfer_record.h"
#include "services/inbox_tree.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folders coming in, one activity entry each however many files they hold: the files of
// one sent folder (one sender address, one folder id) count into one entry, which is
// receiving while any of them is under way and received, or failed once one failed, in
// between and after the last. The oldest folders are forgotten first, a cancelled one too,
// but not one with a file under way while another can go.
class IncomingFolders
{
public:
    // As many as the receiver remembers top folders for.
    static constexpr qsizetype limit = TopFolders::limit;

    struct Key
    {
        QString address; // the sender's
        QByteArray folderId;
        bool operator==(const Key &other) const = default;
    };

    // Whether the user cancelled this folder: its files are then refused.
    bool isCancelled(const Key &key) const;
    // A file of the folder started or moved on: its own receiving entry, named by its path
    // in the inbox. Returns the folder's entry, named by the top folder of that path.
    TransferRecord fileProgressed(const Key &key, const TransferRecord &file);
    // A file of the folder ended: received, or failed with its reason. Returns the folder's
    // entry.
    TransferRecord fileEnded(const Key &key, const TransferRecord &file);

    struct Cancelled
    {
        TransferRecord entry;      // now failed, "Cancelled"
        QStringList filesUnderWay; // their entry ids, to be cut off
    };
    // Cancels the folder whose entry has this id; nothing when there is none.
    std::optional<Cancelled> cancel(const QString &entryId);

private:
    struct Folder
    {
        Key key;
        QString entryId;
        QString name;
        QString peerName;
        QDateTime createdAt;
        QHash<QString, qint64> underWay; // bytes so far, by file entry id
        int received = 0;
        int failed = 0;
        qint64 bytes = 0; // of the files received
        double bytesPerSecond = 0;
        std::optional<QString> firstFailure;
        bool cancelled = false;
    };

    Folder &folderFor(const Key &key, const TransferRecord &file);
    static TransferRecord entryOf(const Folder &folder);

    QList<Folder> m_folders; // oldest first
};
