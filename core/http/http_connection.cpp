#include "http/http_connection.h"

#include <QTcpSocket>

#include <sys/socket.h>

#include <stdexcept>

namespace {

// The most a connection takes off its socket at a time; also the socket's read buffer, so a
// body that arrives faster than its handler stores it waits in the sender's TCP window.
constexpr qint64 readSize = 256 * 1024;
constexpr std::uint32_t headLimit = 16 * 1024;
// How long a closing connection keeps discarding what the client still sends, so the
// client can read the answer before the connection is reset.
constexpr int lingerMilliseconds = 2000;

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

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer::Handler handler)
    : m_socket(socket), m_handler(std::move(handler)), m_activity(socket)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readSize);
    m_parser.header_limit(headLimit);
    m_parser.body_limit(boost::none);
    m_lingerTimer.setSingleShot(true);
    connect(&m_lingerTimer, &QTimer::timeout, &m_activity, &SocketActivity::wake);
    m_task.emplace(serve());
}

void HttpConnection::abort()
{
    m_socket->abort();
    m_activity.wake();
}

bool HttpConnection::connected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool HttpConnection::readMore()
{
    if (m_socket->bytesAvailable() <= 0)
        return false;
    m_input.append(m_socket->read(readSize));
    return true;
}

QCoro::Task<> HttpConnection::serve()
{
    if (co_await readHead()) {
        m_request.m_method = m_parser.method;
        m_request.m_path = m_parser.target.split('?').first();
        m_request.m_headers = m_parser.headers;
        m_request.m_remoteAddress = m_socket->peerAddress();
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
            m_answered = true;
            co_await write(answerHead(tooLarge ? 431 : 400, {}, 0));
            co_return false;
        }
        if (!readMore()) {
            if (!connected())
                co_return false;
            co_await m_activity;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> HttpConnection::readBodyPiece()
{
    if (!m_continueSent && !m_parser.is_done() && connected()) {
        m_continueSent = true;
        for (const auto &value : m_request.headerValues("expect")) {
            if (value.trimmed().compare("100-continue", Qt::CaseInsensitive) == 0)
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    m_parser.eager(true);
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
        if (!readMore()) {
            if (!connected())
                throw std::runtime_error("the connection ended before the whole body had arrived");
            co_await m_activity;
        }
    }
}

QCoro::Task<> HttpConnection::write(QByteArray bytes)
{
    if (!connected())
        co_return;
    m_socket->write(bytes);
    while (connected() && m_socket->bytesToWrite() > 0)
        co_await m_activity;
}

QCoro::Task<> HttpConnection::linger()
{
    if (!connected())
        co_return;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_lingerTimer.start(lingerMilliseconds);
    while (connected() && m_lingerTimer.isActive()) {
        m_socket->skip(m_socket->bytesAvailable());
        co_await m_activity;
    }
    m_lingerTimer.stop();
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
