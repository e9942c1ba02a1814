#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <utility>

// An answer as a client sees it on the wire, interim 1xx answers left out.
struct HttpAnswer
{
    int status = 0; // 0 when no answer arrived
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first value of a header, the name compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Writes request bytes exactly as given to 127.0.0.1:port and reads until the server closes.
QCoro::Task<HttpAnswer> exchangeRaw(quint16 port, QByteArray request);

// The header form of a text: padded URL-safe base64 of its UTF-8 bytes.
QByteArray encodeHeaderText(const QString &text);

// A POST /transfer request with the given raw header values (absent ones left out).
QByteArray transferRequest(const QByteArray &body, std::optional<QByteArray> fileName,
                           std::optional<QByteArray> sender = std::nullopt);

// Runs curl with the arguments and input on its standard input, and waits, spinning the event
// loop; returns its exit code and what it wrote to standard output.
QCoro::Task<std::pair<int, QByteArray>> runCurl(QStringList arguments, QByteArray input = {});
