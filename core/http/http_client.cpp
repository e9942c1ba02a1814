#include "http/http_client.h"

#include "http/http_parser.h"
#include "http/socket_activity.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace {

// Bytes handed to the socket at a time. The next piece is queued while the one before is
// still leaving, so the kernel never runs dry between pieces; at most two are held at once.
constexpr qint64 pieceSize = 256 * 1024;

[[noreturn]] void fail(const QString &description)
{
    throw std::runtime_error(description.toStdString());
}

class Upload
{
public:
    Upload() : m_activity(&m_socket) { m_parser.body_limit(boost::none); }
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
    }

    // Sends the head, then the file's length bytes unless the answer comes first.
    QCoro::Task<> send(const QByteArray &head, QFile &file, qint64 length)
    {
        m_socket.write(head);
        qint64 remaining = length;
        while (remaining > 0 && !m_parser.is_done()) {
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
        while (!m_parser.is_done())
            co_await waitForNews();
        co_return HttpClient::Answer{m_parser.status, std::exchange(m_parser.body, {})};
    }

private:
    // Waits for the socket and parses whatever answer bytes have arrived. A connection
    // that ends without a whole answer is a failure.
    QCoro::Task<> waitForNews()
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            co_await m_activity;
        m_input += m_socket.readAll();
        boost::beast::error_code error;
        while (m_parser.feed(m_input, error)) {
        }
        if (error)
            fail(QStringLiteral("Malformed answer: ") + QString::fromStdString(error.message()));
        if (m_socket.state() == QAbstractSocket::ConnectedState || m_parser.is_done())
            co_return;
        if (m_parser.is_header_done()) {
            m_parser.put_eof(error); // an answer without a length ends with its connection
            if (!error)
                co_return;
        }
        fail(m_socket.errorString());
    }

    QTcpSocket m_socket;
    SocketActivity m_activity;
    HttpMessageParser<false> m_parser;
    QByteArray m_input;
};

} // namespace

QCoro::Task<HttpClient::Answer>
HttpClient::postFile(QHostAddress host, quint16 port, QByteArray path,
                     QList<std::pair<QByteArray, QByteArray>> headers, QString filePath,
                     std::chrono::milliseconds connectTimeout)
{
    Upload upload;
    co_await upload.connect(host, port, connectTimeout);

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
