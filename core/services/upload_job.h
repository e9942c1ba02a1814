#pragma once

#include "http/http_client.h"
#include "models/nearby_peer.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// The receiver refused a file of a folder because its user cancelled the folder there.
class FolderRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One file going out: one connection to the peer's receiver, one POST with the file as its
// body, and the answer judged.
class UploadJob
{
public:
    // Beyond the connection attempt, only a receiver that stops moving ends an upload (see
    // HttpClient): a large file or a slow peer may take any time.
    static constexpr std::chrono::seconds connectTimeout{8};

    // Bytes of the body that have left, and the smoothed speed.
    using Progress = std::function<void(qint64 sent, double bytesPerSecond)>;

    // A file of a sent folder names its place in the folder and the folder's token.
    struct InFolder
    {
        QString relativePath;
        QByteArray folderId;
    };

    UploadJob(NearbyPeer peer, QString path, QString senderName,
              std::optional<InFolder> inFolder = std::nullopt);

    // Completes when the peer has taken the file, reporting progress now and then. Throws
    // std::runtime_error with the text the failed entry shows: the system's, the file's or
    // the peer's own, or "Cancelled"; FolderRefused when the receiver wants no more of the
    // folder.
    QCoro::Task<> run(Progress progress = {});
    // Drops the upload at once; run then fails with "Cancelled".
    void cancel() { m_handle.cancel(); }
    // Whether the connection to the peer was made.
    bool connected() const { return m_handle.connected(); }

private:
    NearbyPeer m_peer;
    QString m_path;
    QString m_senderName;
    std::optional<InFolder> m_inFolder;
    UploadHandle m_handle;
};
