/*
 * Raw HTTP client helpers for testing the server: exchangeRaw writes bytes verbatim and parses
 * what comes back, flood measures how the server handles an upload that never ends,
 * transferRequest builds POST /transfer requests byte by byte, and runCurl drives the curl program
 * as a separate client. Every wait is a coroutine wait, so a server running in the same thread
 * keeps serving meanwhile.
 */
#include "support/http_test_client.h"

#include <QCoroAbstractSocket>
#include <QCoroProcess>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>

std::optional<QByteArray> HttpAnswer::header(QByteArrayView name) const
{
    // A linear scan, so with repeated headers the first one wins.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

namespace {

HttpAnswer parseAnswer(QByteArray bytes)
{
    HttpAnswer answer;
    // Each pass takes one head up to its blank line; a status below 200 drops that head and looks
    // at the next. Example: "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 413 Too Large\r\n…\r\n\r\n"
    // yields 413 with the second head's headers.
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        // With no complete head left, what was gathered is returned: status 0, or the status of an
        // interim head already read.
        if (end < 0)
            return answer;
        const auto lines = bytes.left(end).split('\n');
        // The status is the second space-separated word of the first line; a missing or
        // non-numeric word gives 0.
        answer.status = lines.first().split(' ').value(1).toInt();
        bytes.remove(0, end + 4);
        if (answer.status >= 200) {
            // Lines were split on '\n' only; trimming removes the '\r' left at each end.
            for (const auto &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // The body is everything after the final head, not limited by content-length, and a
            // chunked body stays encoded.
            answer.body = bytes;
            return answer;
        }
    }
}

} // namespace

QCoro::Task<HttpAnswer> exchangeRaw(quint16 port, QByteArray request, QHostAddress from)
{
    QTcpSocket socket;
    // A failed bind or connect gives status 0, as when no answer arrives.
    if (!from.isNull() && !socket.bind(from))
        co_return HttpAnswer{};
    if (!co_await qCoro(socket).connectToHost(QHostAddress::LocalHost, port))
        co_return HttpAnswer{};
    socket.write(request);
    QByteArray received;
    // Ten seconds without a byte is a server that will not answer.
    while (socket.state() == QAbstractSocket::ConnectedState &&
           co_await qCoro(socket).waitForReadyRead(10'000))
        received += socket.readAll();
    // Picks up bytes that arrived together with the close.
    received += socket.readAll();
    co_return parseAnswer(received);
}

QCoro::Task<Flood> flood(QTcpSocket &socket, QByteArray start, QByteArray block, qint64 maxBytes)
{
    Flood flood;
    const auto connected = [&] { return socket.state() == QAbstractSocket::ConnectedState; };
    const auto receive = [&] {
        flood.received += socket.readAll();
        // Set once, at the first received byte. Example: a 200-byte start plus three 65536-byte
        // blocks gives 196808.
        if (flood.sentBeforeAnswer < 0 && !flood.received.isEmpty())
            flood.sentBeforeAnswer = flood.sent;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    socket.write(start);
    flood.sent = start.size();
    // Writing stops when the server closes, the cap or 10 s is reached, or a whole answer head has
    // arrived.
    while (connected() && flood.sent < maxBytes && elapsed.elapsed() < 10'000 &&
           !flood.received.contains("\r\n\r\n")) {
        socket.write(block);
        flood.sent += block.size();
        // Waiting up to 200 ms for the write to drain gives the server turns to read and to
        // answer.
        co_await qCoro(socket).waitForBytesWritten(200);
        receive();
    }
    // The reading phase gets its own 10 s budget.
    elapsed.restart();
    while (connected() && elapsed.elapsed() < 10'000) {
        co_await qCoro(socket).waitForReadyRead(500);
        receive();
    }
    receive();
    // Still connected after the full 10 s counts as not closed by the server.
    flood.closedByServer = !connected();
    co_return flood;
}

QByteArray encodeHeaderText(const QString &text)
{
    // Trailing '=' padding is kept; for example "é" (bytes C3 A9) becomes "w6k=".
    return text.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray transferRequest(const QByteArray &body, std::optional<QByteArray> fileName,
                           std::optional<QByteArray> sender,
                           const QList<std::pair<QByteArray, QByteArray>> &more)
{
    // The header values go in unencoded, as given; content-length always matches the body.
    QByteArray request = "POST /transfer HTTP/1.1\r\nhost: 127.0.0.1\r\n"
                         "content-type: application/octet-stream\r\ncontent-length: " +
                         QByteArray::number(body.size()) + "\r\n";
    if (fileName)
        request += "x-tovaro-file-name: " + *fileName + "\r\n";
    if (sender)
        request += "x-tovaro-sender: " + *sender + "\r\n";
    for (const auto &[name, value] : more)
        request += name + ": " + value + "\r\n";
    return request + "\r\n" + body;
}

QCoro::Task<std::pair<int, QByteArray>> runCurl(QStringList arguments, QByteArray input)
{
    QProcess curl;
    // curl's standard error goes to the test's own output, so only standard output is returned.
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    co_await qCoro(curl).start(QStringLiteral("curl"), arguments);
    curl.write(input);
    // Closing the write channel gives curl end of input on its standard input.
    curl.closeWriteChannel();
    co_await qCoro(curl).waitForFinished(60'000);
    co_return std::pair{curl.exitCode(), curl.readAllStandardOutput()};
}
