#include "http/http_connection.h"

#include "http/kernel_copy.h"
#include "http/rate_limited_log.h"

#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Bodies spliced at once, each through a pipe of its own (two descriptors, up to pipeSize of
// kernel memory) and a duplicate of its socket: beyond this, bodies are copied.
constexpr int pipeLimit = 16;
constexpr int pipeSize = 1024 * 1024;
constexpr qint64 spliceThreshold = 64 * 1024;
int pipesOpen = 0;

const char *const cutOff = "the connection ended before the whole body had arrived";

void writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw BodyWriteError(std::strerror(written < 0 ? errno : EIO));
        data += written;
        size -= written;
    }
}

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

void HttpConnection::startBody()
{
    if (std::exchange(m_bodyStarted, true))
        return;
    if (!m_parser.is_done() && connected()) {
        for (const auto &value : m_request.headerValues("expect")) {
            if (value.trimmed().compare("100-continue", Qt::CaseInsensitive) == 0)
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    m_parser.eager(true);
}

QCoro::Task<std::optional<QByteArray>> HttpConnection::readBodyPiece()
{
    startBody();
    if (m_bodyDone)
        co_return std::nullopt;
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
        co_await waitForBody();
    }
}

// Waits for news of the body; throws when no more can come: the connection has ended, or
// nothing arrived for the stall time (the peer gets 408).
QCoro::Task<> HttpConnection::waitForBody()
{
    if (!connected())
        throw std::runtime_error(cutOff);
    if (!m_deadline.isActive()) {
        const QString stall = seconds(m_limits.stallTimeout);
        report(QStringLiteral("body stalled"),
               QStringLiteral("no byte of a request body from %1 for ") + stall);
        co_await refuse(408);
        throw std::runtime_error("no byte of the body arrived for " + stall.toStdString());
    }
    co_await m_activity;
}

bool HttpConnection::canReadBodyInto() const
{
    return KernelCopy::enabled() && m_parser.content_length().has_value() && !m_parser.chunked();
}

QCoro::Task<> HttpConnection::readBodyInto(int fd, Progress progress)
{
    startBody();
    m_deadline.start(m_limits.stallTimeout);
    // What has been read already goes through the parser, as pieces would.
    for (;;) {
        if (!m_parser.body.isEmpty()) {
            const QByteArray piece = std::exchange(m_parser.body, {});
            writeAll(fd, piece.constData(), piece.size());
            progress(piece.size());
            continue;
        }
        boost::beast::error_code error;
        if (m_parser.is_done() || !m_parser.feed(m_input, error))
            break;
    }
    if (m_parser.is_done())
        co_return;
    // The parser is left behind: the rest is raw bytes of a known length.
    m_bodyDone = true;
    qint64 remaining = qint64(m_parser.content_length_remaining().value_or(0));
    // A pipe for a rest that one read takes costs more than it saves.
    if (remaining - m_socket->bytesAvailable() > spliceThreshold)
        remaining = co_await spliceBody(fd, remaining, progress);
    co_await copyBody(fd, remaining, progress);
}

// Moves the body from the socket to the file through a pipe (splice), as the socket has
// bytes, and returns what is left for copying: nothing unless splice was refused.
//
// Qt must not read the socket meanwhile. QAbstractSocket reads whenever its descriptor is
// readable, into its read buffer, unless that buffer is full; and setReadBufferSize() to at
// most what it holds turns its read notifier off at once (Qt 6.4; should it not, the next
// notification finds the buffer full and does). So Qt's buffer is kept full: the bytes it
// holds (at least one, waited for with a buffer of one byte) are written to the file but left
// in it, the buffer's size is set to their number, and they are dropped from it once the body
// is over, which lets Qt read again. Splice reads through a duplicate of the descriptor
// watched by a notifier of our own, enabled only while waiting, so Qt closing its own (cancel,
// the server's close) leaves no notifier on a closed descriptor.
QCoro::Task<qint64> HttpConnection::spliceBody(int fd, qint64 remaining, const Progress &progress)
{
#ifdef Q_OS_LINUX
    if (pipesOpen >= pipeLimit)
        co_return remaining;
    qint64 held = 0;
    const auto letQtRead = qScopeGuard([this, &held] {
        if (connected())
            m_socket->skip(held);
        m_socket->setReadBufferSize(readSize);
    });
    if (m_socket->bytesAvailable() == 0) {
        m_socket->setReadBufferSize(1);
        while (m_socket->bytesAvailable() == 0)
            co_await waitForBody();
    }
    held = std::min(m_socket->bytesAvailable(), remaining);
    m_socket->setReadBufferSize(held);
    const QByteArray first = m_socket->peek(held);
    writeAll(fd, first.constData(), first.size());
    progress(first.size());
    remaining -= first.size();
    m_deadline.start(m_limits.stallTimeout);

    int ends[2];
    if (remaining == 0 || ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        co_return remaining;
    ++pipesOpen;
    const auto countPipe = qScopeGuard([] { --pipesOpen; });
    const OwnedDescriptor pipeOut(ends[0]);
    const OwnedDescriptor pipeIn(ends[1]);
    ::fcntl(pipeIn.get(), F_SETPIPE_SZ, pipeSize); // where allowed; the default else
    const qint64 capacity = std::max(::fcntl(pipeIn.get(), F_GETPIPE_SZ), 4096);
    const OwnedDescriptor socket(::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0));
    if (!socket.isValid())
        co_return remaining;
    QSocketNotifier readable(socket.get(), QSocketNotifier::Read);
    readable.setEnabled(false);
    connect(&readable, &QSocketNotifier::activated, &m_activity, &SocketActivity::wake);

    bool spliced = false;
    while (remaining > 0) {
        const ssize_t got =
            ::splice(socket.get(), nullptr, pipeIn.get(), nullptr,
                     size_t(std::min(remaining, capacity)), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (got == 0)
            throw std::runtime_error(cutOff);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (!spliced && KernelCopy::isRefusal(errno))
                co_return remaining;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw std::runtime_error(cutOff);
        } else {
            for (qint64 inPipe = got; inPipe > 0;) {
                const ssize_t stored =
                    ::splice(pipeOut.get(), nullptr, fd, nullptr, size_t(inPipe), SPLICE_F_MOVE);
                if (stored > 0) {
                    inPipe -= stored;
                } else if (stored < 0 && errno == EINTR) {
                    continue;
                } else if (stored < 0 && !spliced && KernelCopy::isRefusal(errno)) {
                    // A file system that takes no splice: what is in the pipe is copied.
                    QByteArray rest(inPipe, Qt::Uninitialized);
                    if (::read(pipeOut.get(), rest.data(), size_t(inPipe)) != inPipe)
                        throw BodyWriteError(std::strerror(errno));
                    writeAll(fd, rest.constData(), inPipe);
                    progress(got);
                    co_return remaining - got;
                } else {
                    throw BodyWriteError(std::strerror(stored < 0 ? errno : EIO));
                }
            }
            spliced = true;
            KernelCopy::countMoved(got);
            remaining -= got;
            progress(got);
            m_deadline.start(m_limits.stallTimeout);
            if (remaining == 0)
                break;
        }
        // Also after a full pipe: the event loop gets its turn before the next one.
        readable.setEnabled(true);
        co_await waitForBody();
        readable.setEnabled(false);
    }
    co_return 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(progress);
    co_return remaining;
#endif
}

// The rest of the body through Qt's buffer, as it arrives.
QCoro::Task<> HttpConnection::copyBody(int fd, qint64 remaining, const Progress &progress)
{
    while (remaining > 0) {
        QByteArray piece;
        if (connected())
            piece = m_socket->read(std::min(remaining, readSize));
        if (piece.isEmpty()) {
            co_await waitForBody();
            continue;
        }
        writeAll(fd, piece.constData(), piece.size());
        progress(piece.size());
        remaining -= piece.size();
        m_deadline.start(m_limits.stallTimeout);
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

bool HttpRequest::canReadBodyInto() const
{
    return m_connection->canReadBodyInto();
}

QCoro::Task<> HttpRequest::readBodyInto(int fd, std::function<void(qint64 bytes)> progress)
{
    return m_connection->readBodyInto(fd, std::move(progress));
}

QCoro::Task<> HttpRequest::respond(int status, QList<Header> headers, QByteArray body)
{
    auto *connection = m_connection;
    if (connection->m_answered)
        co_return;
    connection->m_answered = true;
    co_await connection->write(answerHead(status, headers, body.size()) + body);
}
