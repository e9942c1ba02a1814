#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

enum class TransferDirection { incoming, outgoing };
// receiving comes last so that the other values keep their numbers.
enum class TransferStatus { sending, received, sent, failed, receiving };

// One activity entry. Immutable: a change of status is a new record with the same id.
class TransferRecord
{
public:
    TransferRecord() = default;
    TransferRecord(QString id, QString fileName, QString peerName, TransferDirection direction,
                   TransferStatus status, QDateTime createdAt,
                   std::optional<qint64> bytes = std::nullopt,
                   std::optional<QString> message = std::nullopt);

    const QString &id() const { return m_id; }
    const QString &fileName() const { return m_fileName; }
    const QString &peerName() const { return m_peerName; }
    TransferDirection direction() const { return m_direction; }
    TransferStatus status() const { return m_status; }
    const QDateTime &createdAt() const { return m_createdAt; }
    const std::optional<qint64> &bytes() const { return m_bytes; }
    const std::optional<QString> &message() const { return m_message; }
    // Under way: sending or receiving.
    bool isActive() const
    {
        return m_status == TransferStatus::sending || m_status == TransferStatus::receiving;
    }
    // Of a transfer under way: the bytes moved so far and a smoothed speed.
    qint64 transferred() const { return m_transferred; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    // A sent folder is one entry: the files it holds, and of those the ones sent and the ones
    // that failed so far. Its bytes and progress count all its files together. A folder coming
    // in counts the files received so far (fileCount and filesSent alike) and the ones failed;
    // while under way it has no bytes, since its size is known only once its last file came.
    bool isFolder() const { return m_fileCount.has_value(); }
    const std::optional<int> &fileCount() const { return m_fileCount; }
    int filesSent() const { return m_filesSent; }
    int filesFailed() const { return m_filesFailed; }

    // Same id, name, peer, direction, createdAt and bytes; a left-out message carries over.
    TransferRecord copyWith(TransferStatus status,
                            std::optional<std::optional<QString>> message = std::nullopt) const;

    // The same entry with new progress.
    TransferRecord withProgress(qint64 transferred, double bytesPerSecond) const;
    // The same entry as a folder of fileCount files, with these counts.
    TransferRecord withFiles(int fileCount, int sent, int failed) const;

    bool operator==(const TransferRecord &other) const = default;

private:
    QString m_id;
    QString m_fileName;
    QString m_peerName;
    TransferDirection m_direction = TransferDirection::incoming;
    TransferStatus m_status = TransferStatus::sending;
    QDateTime m_createdAt;
    std::optional<qint64> m_bytes;
    std::optional<QString> m_message;
    qint64 m_transferred = 0;
    double m_bytesPerSecond = 0;
    std::optional<int> m_fileCount;
    int m_filesSent = 0;
    int m_filesFailed = 0;
};
