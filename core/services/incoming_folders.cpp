/*
 * Gathers the files of each folder a peer sends into one activity entry. fileProgressed and
 * fileEnded find or create the Folder for a key through folderFor, update its map of files under
 * way and its counters, then rebuild the entry with entryOf. cancel marks a folder and hands back
 * the ids of its files still under way. The list stays oldest first and never grows past limit, so
 * a folder met again after eviction starts a fresh entry.
 */
#include "services/incoming_folders.h"

#include "models/transfer_text.h"
#include "services/uuid.h"

#include <algorithm>
#include <numeric>

// A key with no remembered folder counts as not cancelled, so once a cancelled folder is evicted
// its later files are no longer refused.
bool IncomingFolders::isCancelled(const Key &key) const
{
    return std::any_of(m_folders.cbegin(), m_folders.cend(),
                       [&](const Folder &folder) { return folder.key == key && folder.cancelled; });
}

TransferRecord IncomingFolders::fileProgressed(const Key &key, const TransferRecord &file)
{
    Folder &folder = folderFor(key, file);
    // insert replaces the earlier count for the same file id, so underWay holds each file's latest
    // byte count, not a sum of reports.
    folder.underWay.insert(file.id(), file.transferred());
    // A zero rate keeps the last known rate instead of resetting it.
    if (file.bytesPerSecond() > 0)
        folder.bytesPerSecond = file.bytesPerSecond();
    return entryOf(folder);
}

TransferRecord IncomingFolders::fileEnded(const Key &key, const TransferRecord &file)
{
    Folder &folder = folderFor(key, file);
    // The file leaves the running sum here; a received file's bytes count from now on through
    // folder.bytes.
    folder.underWay.remove(file.id());
    if (file.status() == TransferStatus::received) {
        ++folder.received;
        folder.bytes += file.bytes().value_or(0);
    } else {
        ++folder.failed;
        // value_or keeps the first reason; a failure without a message stores an empty string, so
        // firstFailure is always set once failed is above zero, which entryOf relies on.
        folder.firstFailure = folder.firstFailure.value_or(file.message().value_or(QString()));
    }
    return entryOf(folder);
}

std::optional<IncomingFolders::Cancelled> IncomingFolders::cancel(const QString &entryId)
{
    const auto found = std::find_if(m_folders.begin(), m_folders.end(), [&](const Folder &folder) {
        return folder.entryId == entryId;
    });
    if (found == m_folders.end())
        return std::nullopt;
    found->cancelled = true;
    // The folder stays listed, so isCancelled keeps refusing its files until it is evicted.
    return Cancelled{entryOf(*found), found->underWay.keys()};
}

IncomingFolders::Folder &IncomingFolders::folderFor(const Key &key, const TransferRecord &file)
{
    const auto found = std::find_if(m_folders.begin(), m_folders.end(),
                                    [&](const Folder &folder) { return folder.key == key; });
    if (found != m_folders.end())
        return *found;
    // Eviction takes the oldest idle folder; only when every folder has a file under way does the
    // oldest go regardless.
    if (m_folders.size() >= limit) {
        // A folder with a file under way is kept, so that its entry still ends.
        const auto idle =
            std::find_if(m_folders.begin(), m_folders.end(),
                         [](const Folder &folder) { return folder.underWay.isEmpty(); });
        m_folders.erase(idle != m_folders.end() ? idle : m_folders.begin());
    }
    Folder folder;
    folder.key = key;
    folder.entryId = newUuid();
    // The entry is named by the first path component: "a/b/c.txt" gives "a".
    folder.name = file.fileName().section(u'/', 0, 0);
    folder.peerName = file.peerName();
    folder.createdAt = file.createdAt();
    m_folders.append(std::move(folder));
    return m_folders.last();
}

TransferRecord IncomingFolders::entryOf(const Folder &folder)
{
    const auto entry = [&](TransferStatus status, std::optional<qint64> bytes,
                           std::optional<QString> message = std::nullopt) {
        return TransferRecord(folder.entryId, folder.name, folder.peerName,
                              TransferDirection::incoming, status, folder.createdAt, bytes,
                              std::move(message))
            .withFiles(folder.received, folder.received, folder.failed);
    };
    // Cancellation wins over files still under way and over earlier failures.
    if (folder.cancelled)
        return entry(TransferStatus::failed, folder.bytes, QStringLiteral("Cancelled"));
    if (!folder.underWay.isEmpty()) {
        // The folder's size is not known before its last file, so the entry has no total.
        const qint64 underWay =
            std::accumulate(folder.underWay.cbegin(), folder.underWay.cend(), qint64(0));
        return entry(TransferStatus::receiving, std::nullopt)
            .withProgress(folder.bytes + underWay, folder.bytesPerSecond);
    }
    // With nothing under way, a single failed file makes the whole folder failed.
    if (folder.failed > 0) {
        return entry(TransferStatus::failed, folder.bytes,
                     TransferText::incomingFolderFailure(folder.failed, *folder.firstFailure));
    }
    return entry(TransferStatus::received, folder.bytes)
        .withProgress(folder.bytes, folder.bytesPerSecond);
}
