#pragma once

#include <QByteArray>
#include <QHostAddress>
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

class QTcpSocket;

// Writes request bytes exactly as given to 127.0.0.1:port and reads until the server closes
// (or sends nothing for 10 s);
// from the loopback address `from` when one is given, so one host can act as several peers.
QCoro::Task<HttpAnswer> exchangeRaw(quint16 port, QByteArray request, QHostAddress from = {});

// What a client that writes without end saw.
struct Flood
{
    QByteArray received;
    qint64 sent = 0;
    qint64 sentBeforeAnswer = -1; // bytes written when the first answer byte arrived; -1: none
    bool closedByServer = false;
};

// On a connected socket: writes start, then block again and again (at most maxBytes in all,
// and 10 s) until an answer head has arrived or the server has closed; then reads until the
// server closes (at most 10 s more).
QCoro::Task<Flood> flood(QTcpSocket &socket, QByteArray start, QByteArray block, qint64 maxBytes);

// The header form of a text: padded URL-safe base64 of its UTF-8 bytes.
QByteArray encodeHeaderText(const QString &text);

// A POST /transfer request with the given raw header values (absent ones left out), and any
// further header lines.
QByteArray transferRequest(const QByteArray &body, std::optional<QByteArray> fileName,
                           std::optional<QByteArray> sender = std::nullopt,
                           const QList<std::pair<QByteArray, QByteArray>> &more = {});

// Runs curl with the arguments and input on its standard input, and waits, spinning the event
// loop; returns its exit code and what it wrote to standard output.
QCoro::Task<std::pair<int, QByteArray>> runCurl(QStringList arguments, QByteArray input = {});
