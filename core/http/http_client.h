#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <utility>

// Lets the owner of an upload follow it and stop it while it runs.
class UploadHandle : public QObject
{
    Q_OBJECT

public:
    // Drops the connection at once; the upload then fails with "Cancelled".
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Bytes of the body that have left for the receiver so far.
    qint64 sent() const { return m_sent; }
    // Whether the connection was ever made: a failure before it says the peer is not there.
    bool connected() const { return m_connected; }

signals:
    void cancelRequested();
    // The body moved on; sent() says how far.
    void progressed();

private:
    friend class UploadProgressSink;
    qint64 m_sent = 0;
    bool m_cancelled = false;
    bool m_connected = false;
};

namespace HttpClient {

struct Answer
{
    int status = 0;
    QByteArray body;
};

// The most of an answer's body that is kept; the rest is not read. A body cut here is cut
// at a character boundary when it is UTF-8 text, so its text still decodes.
constexpr qsizetype answerBodyLimit = 64 * 1024;

// Uploads one file as the body of a POST over a connection of its own. The connection
// attempt is limited to connectTimeout; after that, the upload fails once no byte has left
// and none has arrived for stallTimeout, however long it takes as a whole. The connection is
// dropped as soon as the answer has been read or anything has failed.
// Throws std::runtime_error with the socket's or the file's own description of a failure, or
// "Cancelled" once handle (optional, must outlive the call) was told to cancel.
QCoro::Task<Answer> postFile(QHostAddress host, quint16 port, QByteArray path,
                             QList<std::pair<QByteArray, QByteArray>> headers, QString filePath,
                             std::chrono::milliseconds connectTimeout,
                             std::chrono::milliseconds stallTimeout = std::chrono::seconds(60),
                             UploadHandle *handle = nullptr);

} // namespace HttpClient
