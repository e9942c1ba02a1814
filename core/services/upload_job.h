#pragma once

#include "models/nearby_peer.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

// One file going out: one connection to the peer's receiver, one POST with the file as its
// body, and the answer judged.
class UploadJob
{
public:
    // Beyond the connection attempt, only a receiver that stops moving ends an upload (see
    // HttpClient): a large file or a slow peer may take any time.
    static constexpr std::chrono::seconds connectTimeout{8};

    UploadJob(NearbyPeer peer, QString path, QString senderName);

    // Completes when the peer has taken the file. Throws std::runtime_error with the text the
    // failed entry shows: the system's, the file's or the peer's own.
    QCoro::Task<> run();

private:
    NearbyPeer m_peer;
    QString m_path;
    QString m_senderName;
};
