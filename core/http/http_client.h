#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <utility>

namespace HttpClient {

struct Answer
{
    int status = 0;
    QByteArray body;
};

// Uploads one file as the body of a POST over a connection of its own. Only the connection
// attempt is limited in time; the upload and the wait for the answer are not. The
// connection is dropped as soon as the answer has been read or anything has failed.
// Throws std::runtime_error with the socket's or the file's own description of a failure.
QCoro::Task<Answer> postFile(QHostAddress host, quint16 port, QByteArray path,
                             QList<std::pair<QByteArray, QByteArray>> headers, QString filePath,
                             std::chrono::milliseconds connectTimeout);

} // namespace HttpClient
