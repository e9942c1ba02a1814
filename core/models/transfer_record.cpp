/*
 * Each with-method copies the whole record and changes only its own fields, leaving the original
 * untouched. That way progress, file counts and status set by different calls survive one another.
 */
#include "models/transfer_record.h"

TransferRecord::TransferRecord(QString id, QString fileName, QString peerName,
                               TransferDirection direction, TransferStatus status,
                               QDateTime createdAt, std::optional<qint64> bytes,
                               std::optional<QString> message)
    : m_id(std::move(id)), m_fileName(std::move(fileName)), m_peerName(std::move(peerName)),
      m_direction(direction), m_status(status), m_createdAt(std::move(createdAt)), m_bytes(bytes),
      m_message(std::move(message))
{}

TransferRecord TransferRecord::copyWith(TransferStatus status,
                                        std::optional<std::optional<QString>> message) const
{
    TransferRecord copy = *this;
    copy.m_status = status;
    // An empty outer optional keeps the old message. Holding nullopt clears it, and holding text
    // replaces it.
    if (message)
        copy.m_message = std::move(*message);
    return copy;
}

TransferRecord TransferRecord::withProgress(qint64 transferred, double bytesPerSecond) const
{
    TransferRecord copy = *this;
    copy.m_transferred = transferred;
    copy.m_bytesPerSecond = bytesPerSecond;
    return copy;
}

TransferRecord TransferRecord::withFiles(int fileCount, int sent, int failed) const
{
    // Setting fileCount is what makes isFolder true for the copy.
    TransferRecord copy = *this;
    copy.m_fileCount = fileCount;
    copy.m_filesSent = sent;
    copy.m_filesFailed = failed;
    return copy;
}
