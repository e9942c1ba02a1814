// Arbitrary bytes, in arbitrary pieces, into one connection of a running instance's receiver
// on loopback. Whatever arrives: nothing is created outside the inbox, every answer is a
// well-formed HTTP answer, a refused request leaves no file, every file in the inbox's tree is a
// complete reception with its entry, and no connection ever holds more unparsed input than
// its limit. Run it inside scripts/in-netns (scripts/fuzz does).
#include "http/http_server.h"
#include "support/test_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace {

std::unique_ptr<TestService> fixture;
// The files of folders that ended during one input, by their path from the inbox: their
// folder's entry counts them, and each goes out on its own signal.
QMap<QString, qint64> folderFiles;
quint16 port = 0;

// Up to this length the client half-closes once its input is written and waits for the
// answer. A longer input is left open, as a peer that keeps sending leaves it: the receiver
// has to stop it on its own, and what it holds meanwhile shows in the invariants.
constexpr qsizetype halfCloseUpTo = 4096;

[[noreturn]] void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.constData());
    std::abort();
}

QString inbox()
{
    return fixture->folders.path(QStringLiteral("Downloads/Tovaro"));
}

// One answer: status line, headers, empty line, exactly content-length bytes of body. A
// "100 Continue" may come first. Returns the final status and body; fails on anything else.
std::pair<int, QByteArray> checkAnswers(QByteArray bytes)
{
    int status = 0;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            fail("answer head without its end", bytes);
        QList<QByteArray> lines = bytes.left(end + 2).split('\n');
        lines.removeLast(); // after the last line's "\r\n"
        if (!lines.first().endsWith('\r'))
            fail("malformed status line", bytes);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool number = false;
        status = statusLine.value(1).toInt(&number);
        if (statusLine.first() != "HTTP/1.1" || !number || status < 100 || status > 599)
            fail("malformed status line", bytes);
        std::optional<qsizetype> length;
        for (const QByteArray &line : lines.mid(1)) {
            if (!line.endsWith('\r') || line.indexOf(':') <= 0)
                fail("malformed header line", bytes);
            if (line.left(line.indexOf(':')).trimmed().toLower() == "content-length")
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        bytes.remove(0, end + 4);
        if (status == 100)
            continue;
        if (!length || *length != bytes.size())
            fail("body does not match its content-length", bytes);
        return {status, bytes};
    }
    return {status, {}};
}

// Only the device_id file and the inbox's tree (files of a folder go into folders of it);
// folders outside it only on the way to them.
void checkNothingOutside()
{
    const QString root = fixture->folders.root();
    const QSet<QString> folders{root + "/Downloads", inbox(), root + "/support",
                                root + "/support/Tovaro"};
    const QString insideInbox = inbox() + u'/';
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const bool inTree = entry.filePath().startsWith(insideInbox) && !entry.isSymLink();
        const bool allowed = entry.isDir() && !entry.isSymLink()
                                 ? folders.contains(entry.filePath()) || inTree
                                 : inTree || entry.fileName() == u"device_id";
        if (!allowed)
            fail("something outside the inbox", entry.filePath().toUtf8());
    }
}

QByteArray exchange(const QByteArray &bytes, qsizetype piece)
{
    QTcpSocket socket;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    socket.connectToHost(QHostAddress::LocalHost, port);
    deadline.start(5000);
    loop.exec();
    if (socket.state() != QAbstractSocket::ConnectedState)
        fail("could not connect to the receiver");
    for (qsizetype at = 0; at < bytes.size() && socket.state() == QAbstractSocket::ConnectedState;
         at += piece) {
        socket.write(bytes.mid(at, piece));
        socket.flush();
        QCoreApplication::processEvents();
    }
    if (bytes.size() > halfCloseUpTo) {
        // Time for the receiver to refuse it; the socket's end drops the connection otherwise.
        deadline.start(500);
        while (socket.state() != QAbstractSocket::UnconnectedState && deadline.isActive())
            loop.exec();
    } else if (socket.state() == QAbstractSocket::ConnectedState) {
        // This client has nothing more to say; the server answers or gives up.
        socket.flush();
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
        deadline.start(5000);
        while (socket.state() != QAbstractSocket::UnconnectedState && deadline.isActive())
            loop.exec();
        if (deadline.isActive() == false && socket.state() != QAbstractSocket::UnconnectedState)
            fail("the receiver neither answered nor hung up", answer);
    }
    answer += socket.readAll();
    return answer;
}

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int appArgc = *argc;
    static QCoreApplication app(appArgc, *argv);
    fixture = std::make_unique<TestService>();
    QCoro::waitFor(fixture->service.start());
    if (!fixture->service.running())
        fail("the service did not start", fixture->service.statusText().toUtf8());
    port = quint16(fixture->service.transferPort());
    QObject::connect(&fixture->service, &NearbyTransferService::folderFileRecorded,
                     [](const TransferRecord &record) {
                         if (!record.isActive())
                             folderFiles.insert(record.fileName(), record.bytes().value_or(-1));
                     });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte gives the size of the pieces the rest is written in; a long input comes
    // in pieces 64 times as large, so it takes at most some hundred writes.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype piece = (qsizetype(data[0]) + 1) * (bytes.size() > halfCloseUpTo ? 64 : 1);

    QSet<QString> earlier;
    for (const auto &record : fixture->service.activity())
        earlier.insert(record.id());
    folderFiles.clear();

    const auto [status, body] = checkAnswers(exchange(bytes, piece));
    settle();

    QMap<QString, qint64> received = folderFiles;
    for (const auto &record : fixture->service.activity()) {
        if (!earlier.contains(record.id()) && !record.isFolder())
            received.insert(record.fileName(), record.bytes().value_or(-1));
    }
    // Paths from the inbox, as received entries name them.
    QStringList files;
    QDirIterator inTree(inbox(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
    while (inTree.hasNext())
        files.append(QDir(inbox()).relativeFilePath(inTree.next()));
    if (status >= 400 && !files.isEmpty())
        fail("a refused request left a file", files.join(u'\n').toUtf8());
    if (status == 200 && body == R"({"ok":true})" && files.size() != 1)
        fail("an accepted file is not in the inbox");
    if (files.size() != received.size())
        fail("files in the inbox and new entries differ", files.join(u'\n').toUtf8());
    for (const QString &file : files) {
        if (QFileInfo(QDir(inbox()).filePath(file)).size() != received.value(file, -2))
            fail("a file in the inbox without a matching entry", file.toUtf8());
    }
    checkNothingOutside();
    if (HttpServer::peakUnparsedInput() > HttpServer::unparsedInputLimit)
        fail("a connection held more unparsed input than its limit",
             QByteArray::number(HttpServer::peakUnparsedInput()));
    // Folders made for files of a folder go too, so each input starts from an empty inbox.
    for (const QFileInfo &entry : QDir(inbox()).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return 0;
}
