#include "http/http_client.h"

#include "http/http_parser.h"
#include "http/kernel_copy.h"
#include "http/socket_activity.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>

void UploadHandle::cancel()
{
    if (std::exchange(m_cancelled, true))
        return;
    emit cancelRequested();
}

// Counts what leaves the socket into its handle: the head first, then the body.
class UploadProgressSink
{
public:
    static void written(UploadHandle &handle, qint64 &headLeft, qint64 bytes)
    {
        const qint64 ofHead = std::min(headLeft, bytes);
        headLeft -= ofHead;
        if (bytes == ofHead)
            return;
        handle.m_sent += bytes - ofHead;
        emit handle.progressed();
    }
    static void connected(UploadHandle *handle)
    {
        if (handle != nullptr)
            handle->m_connected = true;
    }
};

namespace {

// Bytes handed to the socket at a time. The next piece is queued while the one before is
// still leaving, so the kernel never runs dry between pieces; at most two are held at once.
constexpr qint64 pieceSize = 256 * 1024;
// The most one sendfile call is asked to move: the event loop gets a turn (cancel, the
// answer, progress) at least this often.
constexpr qint64 kernelPieceSize = 4 * 1024 * 1024;
// The most answer bytes held that the parser has not used: a head is at most 8 KiB (the
// parser's own limit), so only a line that never ends can fill this.
constexpr qsizetype inputLimit = 16 * 1024;

[[noreturn]] void fail(const QString &description)
{
    throw std::runtime_error(description.toStdString());
}

bool continuesSequence(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

class Upload
{
public:
    Upload(std::chrono::milliseconds stallTimeout, UploadHandle *handle)
        : m_activity(&m_socket), m_handle(handle)
    {
        follow(handle);
        m_parser.body_limit(boost::none);
        // Peers are on the local network. Asking for the system's proxy instead costs a
        // look-up per connection on a thread of Qt's (libproxy reads /etc/services each time):
        // a third of the sender's time with many small files.
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_socket.setReadBufferSize(inputLimit);
        m_stall.setSingleShot(true);
        m_stall.setInterval(stallTimeout);
        QObject::connect(&m_stall, &QTimer::timeout, &m_activity, &SocketActivity::wake);
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, &m_stall, [this] { moved(); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_stall, [this] { moved(); });
    }
    ~Upload() { m_socket.abort(); }

    QCoro::Task<> connect(const QHostAddress &host, quint16 port, std::chrono::milliseconds timeout)
    {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &m_activity, &SocketActivity::wake);
        timer.start(timeout);
        m_socket.connectToHost(host, port);
        while (m_socket.state() != QAbstractSocket::ConnectedState) {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                fail(m_socket.errorString());
            if (!timer.isActive())
                fail(QStringLiteral("Connection timed out"));
            co_await m_activity;
        }
        m_stall.start();
    }

    // Reports what leaves to handle, and drops the connection when it is cancelled.
    void follow(UploadHandle *handle)
    {
        if (handle == nullptr)
            return;
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, handle,
                         [this, handle](qint64 bytes) {
                             UploadProgressSink::written(*handle, m_headLeft, bytes);
                         });
        QObject::connect(handle, &UploadHandle::cancelRequested, &m_activity, [this] {
            m_socket.abort();
            m_activity.wake();
        });
    }

    // Sends the head, then the file's length bytes unless the answer comes first.
    QCoro::Task<> send(const QByteArray &head, QFile &file, qint64 length)
    {
        m_headLeft = head.size();
        qint64 remaining = length;
        // A body of one piece leaves with its head in one write through Qt's buffer, which
        // costs less than setting up the kernel's path.
        if (KernelCopy::enabled() && length > pieceSize) {
            // Corked, the head leaves in one segment with the body's start, as it would from
            // Qt's buffer; uncorked, the body's end leaves at once.
            setCorked(true);
            m_socket.write(head);
            remaining = co_await sendByKernel(file, length);
            setCorked(false);
            if (!file.seek(length - remaining))
                fail(file.errorString());
        } else {
            m_socket.write(head);
        }
        while (remaining > 0 && !answered()) {
            if (m_socket.bytesToWrite() >= pieceSize) {
                co_await waitForNews();
                continue;
            }
            const QByteArray piece = file.read(std::min(remaining, pieceSize));
            if (piece.isEmpty()) {
                fail(file.error() != QFile::NoError ? file.errorString()
                                                    : QStringLiteral("The file became shorter "
                                                                     "while it was being sent"));
            }
            m_socket.write(piece);
            remaining -= piece.size();
        }
        if (remaining == 0 && !file.read(1).isEmpty())
            fail(QStringLiteral("The file became longer while it was being sent"));
    }

    QCoro::Task<HttpClient::Answer> readAnswer()
    {
        while (!answered())
            co_await waitForNews();
        co_return HttpClient::Answer{m_parser.status, std::exchange(m_body, {})};
    }

private:
    // Something left or arrived: the receiver is still there.
    void moved()
    {
        if (m_stall.isActive())
            m_stall.start();
    }

    // The whole answer, or as much of its body as is kept.
    bool answered() const { return m_parser.is_done() || m_bodyFull; }

    // Waits for the socket and parses whatever answer bytes have arrived. A connection
    // that ends without a whole answer is a failure, and so is one where nothing moves.
    QCoro::Task<> waitForNews()
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            if (!m_stall.isActive())
                fail(QStringLiteral("The receiver stopped responding"));
            co_await m_activity;
        }
        parseArrived();
        if (m_socket.state() == QAbstractSocket::ConnectedState || answered())
            co_return;
        if (m_parser.is_header_done()) {
            boost::beast::error_code error;
            m_parser.put_eof(error); // an answer without a length ends with its connection
            keepBody();
            if (!error)
                co_return;
        }
        fail(m_socket.errorString());
    }

    // Takes bytes off the socket only as fast as the parser uses them, so an answer with a
    // line that never ends cannot fill memory, and stops once the answer is complete.
    void parseArrived()
    {
        boost::beast::error_code error;
        for (;;) {
            while (!answered() && m_parser.feed(m_input, error))
                keepBody();
            if (error)
                fail(QStringLiteral("Malformed answer: ") +
                     QString::fromStdString(error.message()));
            if (answered())
                return;
            if (m_input.size() >= inputLimit)
                fail(QStringLiteral("Malformed answer: a line longer than %1 bytes")
                         .arg(inputLimit));
            const QByteArray more = m_socket.read(inputLimit - m_input.size());
            if (more.isEmpty())
                return;
            m_input += more;
        }
    }

    void keepBody()
    {
        m_body += std::exchange(m_parser.body, {});
        if (m_body.size() <= HttpClient::answerBodyLimit)
            return;
        // The first byte left out may continue a character: leave out the whole character.
        qsizetype end = HttpClient::answerBodyLimit;
        for (int back = 0; back < 3 && end > 0 && continuesSequence(m_body[end]); ++back)
            --end;
        if ((uchar(m_body[end]) & 0xC0) != 0xC0)
            end = HttpClient::answerBodyLimit;
        m_body.truncate(end);
        m_bodyFull = true;
    }

    void setCorked(bool corked)
    {
#ifdef Q_OS_LINUX
        const int value = corked ? 1 : 0;
        ::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#else
        Q_UNUSED(corked);
#endif
    }

    // Moves the body from the file to the socket inside the kernel once the head has left Qt's
    // buffer, as fast as the socket takes it, and stops once the answer has come. Qt goes on
    // reading the answer meanwhile, on its own descriptor; sendfile writes through a
    // duplicate of it, watched by a notifier of our own that is enabled only while we wait, so
    // a socket Qt closes (cancel, reset) never leaves a notifier on a closed descriptor.
    // Returns the bytes left for the copy path: all of them when the first call is refused.
    QCoro::Task<qint64> sendByKernel(QFile &file, qint64 length)
    {
#ifdef Q_OS_LINUX
        while (m_socket.bytesToWrite() > 0 && !answered())
            co_await waitForNews();
        m_headLeft = 0;
        const OwnedDescriptor socket(::fcntl(int(m_socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0));
        if (!socket.isValid())
            co_return length;
        KernelCopy::ignoreBrokenPipe();
        QSocketNotifier writable(socket.get(), QSocketNotifier::Write);
        writable.setEnabled(false);
        QObject::connect(&writable, &QSocketNotifier::activated, &m_activity,
                         &SocketActivity::wake);
        off_t offset = 0;
        bool failedBefore = false;
        while (offset < length && !answered()) {
            const ssize_t sent = ::sendfile(socket.get(), file.handle(), &offset,
                                            size_t(std::min(length - offset, kernelPieceSize)));
            if (sent == 0)
                fail(QStringLiteral("The file became shorter while it was being sent"));
            if (sent > 0) {
                failedBefore = false;
                KernelCopy::countMoved(sent);
                moved();
                if (m_handle != nullptr)
                    UploadProgressSink::written(*m_handle, m_headLeft, sent);
            } else if (errno == EINTR) {
                continue;
            } else if (offset == 0 && KernelCopy::isRefusal(errno)) {
                co_return length;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The connection failed. The receiver may have answered and closed before the
                // body's end: give Qt one turn to read that answer, and its own word on the
                // failure, before taking the system's.
                if (std::exchange(failedBefore, true))
                    fail(QString::fromLocal8Bit(std::strerror(errno)));
            }
            // Also after a full call: the event loop gets its turn before the next one.
            writable.setEnabled(true);
            co_await waitForNews();
            writable.setEnabled(false);
        }
        co_return length - offset;
#else
        Q_UNUSED(file);
        co_return length; // no kernel path here: all of it for the copy path
#endif
    }

    QTcpSocket m_socket;
    SocketActivity m_activity;
    UploadHandle *m_handle;
    QTimer m_stall;
    HttpMessageParser<false> m_parser;
    QByteArray m_input;
    QByteArray m_body;
    bool m_bodyFull = false;
    qint64 m_headLeft = 0;
};

QCoro::Task<HttpClient::Answer> upload(QHostAddress host, quint16 port, QByteArray path,
                                       QList<std::pair<QByteArray, QByteArray>> headers,
                                       QString filePath, std::chrono::milliseconds connectTimeout,
                                       std::chrono::milliseconds stallTimeout, UploadHandle *handle)
{
    Upload upload(stallTimeout, handle);
    co_await upload.connect(host, port, connectTimeout);
    UploadProgressSink::connected(handle);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    const qint64 length = file.size();
    QByteArray head = "POST " + path + " HTTP/1.1\r\nhost: " + host.toString().toLatin1() + ':' +
                      QByteArray::number(port) +
                      "\r\ncontent-length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name.toLower() + ": " + value + "\r\n";
    head += "\r\n";

    co_await upload.send(head, file, length);
    co_return co_await upload.readAnswer();
}

} // namespace

QCoro::Task<HttpClient::Answer>
HttpClient::postFile(QHostAddress host, quint16 port, QByteArray path,
                     QList<std::pair<QByteArray, QByteArray>> headers, QString filePath,
                     std::chrono::milliseconds connectTimeout,
                     std::chrono::milliseconds stallTimeout, UploadHandle *handle)
{
    try {
        co_return co_await upload(std::move(host), port, std::move(path), std::move(headers),
                                  std::move(filePath), connectTimeout, stallTimeout, handle);
    } catch (const std::runtime_error &) {
        // Whatever the dropped connection made of it, a cancelled upload was cancelled.
        if (handle != nullptr && handle->isCancelled())
            fail(QStringLiteral("Cancelled"));
        throw;
    }
}
