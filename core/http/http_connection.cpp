#include "http/http_connection.h"

#include "http/rate_limited_log.h"

#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

// The most a connection takes off its socket at a time; also the socket's read buffer, so a
// body that arrives faster than its handler stores it waits in the sender's TCP window.
constexpr qint64 readSize = 256 * 1024;
// How long a closing connection keeps discarding what the client still sends, so the
// client can read the answer before the connection is reset.
constexpr int lingerMilliseconds = 2000;

// The most unparsed input any connection has held while it went on reading.
qsizetype peakUnparsed = 0;

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0) + QStringLiteral(" s");
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray answerHead(int status, const QList<HttpRequest::Header> &headers, qsizetype length)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "content-length: " + QByteArray::number(length) + "\r\nconnection: close\r\n\r\n";
    return head;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer::Handler handler,
                               const HttpServer::Limits &limits,
                               std::shared_ptr<RateLimitedLog> log)
    : m_socket(socket), m_handler(std::move(handler)), m_limits(limits), m_log(std::move(log)),
      m_peerAddress(socket->peerAddress()), m_activity(socket)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readSize);
    m_parser.header_limit(std::uint32_t(HttpServer::headLimit));
    m_parser.body_limit(boost::none);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, &m_activity, &SocketActivity::wake);
    m_deadline.start(m_limits.headTimeout);
    m_task.emplace(serve());
}

void HttpConnection::abort()
{
    m_socket->abort();
    m_activity.wake();
}

bool HttpConnection::isOpen() const
{
    return m_socket->state() != QAbstractSocket::UnconnectedState;
}

bool HttpConnection::peerHasClosed() const
{
    char byte;
    const auto got = ::recv(int(m_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

qsizetype HttpConnection::peakUnparsedInput()
{
    return peakUnparsed;
}

bool HttpConnection::connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

// Called when the parser can use none of m_input: all of it waits for bytes that end it.
HttpConnection::Input HttpConnection::readMore()
{
    if (m_input.size() > HttpServer::unparsedInputLimit)
        return Input::overflowing;
    peakUnparsed = std::max(peakUnparsed, m_input.size());
    if (m_socket->bytesAvailable() <= 0)
        return Input::none;
    m_input.append(m_socket->read(readSize));
    return Input::arrived;
}

void HttpConnection::report(const QString &kind, const QString &what)
{
    m_log->write(kind, what.arg(m_peerAddress.toString()));
}

QCoro::Task<> HttpConnection::serve()
{
    if (co_await readHead()) {
        m_deadline.stop();
        m_request.m_method = m_parser.method;
        m_request.m_path = m_parser.target.split('?').first();
        m_request.m_headers = m_parser.headers;
        m_request.m_remoteAddress = m_peerAddress;
        // A handler that fails or ends without answering still gets its client an answer.
        QByteArray failure;
        try {
            co_await m_handler(m_request);
        } catch (const std::exception &error) {
            failure = error.what();
        }
        co_await m_request.respond(500, {}, failure);
    }
    co_await linger();
    deleteLater();
}

QCoro::Task<bool> HttpConnection::readHead()
{
    while (!m_parser.is_header_done()) {
        boost::beast::error_code error;
        if (m_parser.feed(m_input, error))
            continue;
        if (error) {
            const bool tooLarge = error == boost::beast::http::error::header_limit;
            co_await refuse(tooLarge ? 431 : 400);
            co_return false;
        }
        // Checked while bytes still arrive: a head dripped slowly holds a connection as long
        // as one that never comes.
        if (!m_deadline.isActive()) {
            report(QStringLiteral("head too slow"),
                   QStringLiteral("%1 sent no whole request head within ") +
                       seconds(m_limits.headTimeout));
            co_await refuse(408);
            co_return false;
        }
        const Input input = readMore();
        if (input == Input::overflowing) {
            co_await refuse(400);
            co_return false;
        }
        if (input == Input::none) {
            if (!connected())
                co_return false;
            co_await m_activity;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> HttpConnection::readBodyPiece()
{
    if (!m_bodyStarted) {
        m_bodyStarted = true;
        if (!m_parser.is_done() && connected()) {
            for (const auto &value : m_request.headerValues("expect")) {
                if (value.trimmed().compare("100-continue", Qt::CaseInsensitive) == 0)
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
        m_parser.eager(true);
    }
    // Started anew at each piece: time the handler spends storing the last one is not the
    // peer's stall.
    m_deadline.start(m_limits.stallTimeout);
    for (;;) {
        if (!m_parser.body.isEmpty())
            co_return std::exchange(m_parser.body, {});
        if (m_parser.is_done())
            co_return std::nullopt;
        boost::beast::error_code error;
        if (m_parser.feed(m_input, error))
            continue;
        if (error)
            throw std::runtime_error("malformed request body: " + error.message());
        const Input input = readMore();
        if (input == Input::arrived) {
            m_deadline.start(m_limits.stallTimeout);
            continue;
        }
        if (input == Input::overflowing) {
            report(QStringLiteral("input too long"),
                   QStringLiteral("%1 sent a chunk line or trailer longer than ") +
                       QString::number(HttpServer::unparsedInputLimit) + QStringLiteral(" bytes"));
            co_await refuse(400);
            throw std::runtime_error("a chunk line or trailer of the body is too long");
        }
        if (!connected())
            throw std::runtime_error("the connection ended before the whole body had arrived");
        if (!m_deadline.isActive()) {
            const QString stall = seconds(m_limits.stallTimeout);
            report(QStringLiteral("body stalled"),
                   QStringLiteral("no byte of a request body from %1 for ") + stall);
            co_await refuse(408);
            throw std::runtime_error("no byte of the body arrived for " + stall.toStdString());
        }
        co_await m_activity;
    }
}

// Answers on the connection's own account, instead of the handler.
QCoro::Task<> HttpConnection::refuse(int status)
{
    if (m_answered)
        co_return;
    m_answered = true;
    co_await write(answerHead(status, {}, 0));
}

QCoro::Task<> HttpConnection::write(QByteArray bytes)
{
    if (!connected())
        co_return;
    m_socket->write(bytes);
    qint64 pending = m_socket->bytesToWrite();
    m_deadline.start(m_limits.stallTimeout);
    while (connected() && m_socket->bytesToWrite() > 0) {
        if (m_socket->bytesToWrite() < pending) {
            pending = m_socket->bytesToWrite();
            m_deadline.start(m_limits.stallTimeout);
        } else if (!m_deadline.isActive()) {
            report(QStringLiteral("answer stalled"),
                   QStringLiteral("%1 took no byte of its answer for ") +
                       seconds(m_limits.stallTimeout));
            m_socket->abort();
            co_return;
        }
        co_await m_activity;
    }
}

QCoro::Task<> HttpConnection::linger()
{
    if (!connected())
        co_return;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_deadline.start(lingerMilliseconds);
    while (connected() && m_deadline.isActive()) {
        m_socket->skip(m_socket->bytesAvailable());
        co_await m_activity;
    }
    m_deadline.stop();
    m_socket->abort();
}

QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &[key, value] : m_headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

void HttpRequest::abort()
{
    m_connection->abort();
}

QCoro::Task<std::optional<QByteArray>> HttpRequest::readBodyPiece()
{
    return m_connection->readBodyPiece();
}

QCoro::Task<> HttpRequest::respond(int status, QList<Header> headers, QByteArray body)
{
    auto *connection = m_connection;
    if (connection->m_answered)
        co_return;
    connection->m_answered = true;
    co_await connection->write(answerHead(status, headers, body.size()) + body);
}
