// The HTTP server and client against peers that try to fill, stall or stop them, on loopback:
// lines that never end, heads and bodies that never come, answers nobody reads, more
// connections than the caps or the descriptors allow, a receiver that stops moving and
// answers without end. The time limits are shrunk so that nothing waits long.
#include "http/http_client.h"
#include "http/http_server.h"
#include "http/kernel_copy.h"
#include "support/descriptors.h"
#include "support/http_test_client.h"
#include "support/log_capture.h"
#include "support/test_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <QCoroAbstractSocket>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr qint64 MiB = 1024 * 1024;

// The head of a chunked upload, for bodies that go wrong after it.
const QByteArray chunkedHead = "POST /transfer HTTP/1.1\r\nhost: 127.0.0.1\r\n"
                               "transfer-encoding: chunked\r\n\r\n";

HttpServer::Limits shortLimits()
{
    HttpServer::Limits limits;
    limits.headTimeout = 300ms;
    limits.stallTimeout = 300ms;
    limits.logInterval = 500ms;
    return limits;
}

// What the handler of a LimitedServer saw. Its connections may outlive the server (a handler
// ends when its connection is dropped), so they share this instead of the server.
struct Handled
{
    int requests = 0;
    QByteArray body;
    QStringList bodyFailures; // what failed body reads said
};

// A body taken as the receiver stores files where the system allows: into a file, by
// readBodyInto.
QCoro::Task<QByteArray> readIntoFile(HttpRequest &request)
{
    QTemporaryFile file;
    if (!file.open())
        qFatal("cannot make a temporary file");
    const std::function<void(qint64)> ignored = [](qint64) {};
    co_await request.readBodyInto(file.handle(), ignored);
    file.seek(0);
    co_return file.readAll();
}

// Takes a body into a file opened for appending, which splice refuses.
QCoro::Task<> readIntoAppendedFile(HttpRequest &request, std::shared_ptr<Handled> handled)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("appended")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        qFatal("cannot make a file to append to");
    const std::function<void(qint64)> ignored = [](qint64) {};
    co_await request.readBodyInto(file.handle(), ignored);
    file.seek(0);
    handled->body = file.readAll();
    co_await request.respond(200);
}

// A server whose handler takes each POST body whole and answers 200 "ok"; GET /big answers
// 16 MiB, more than loopback's buffers hold.
class LimitedServer
{
public:
    explicit LimitedServer(const HttpServer::Limits &limits)
    {
        server.setLimits(limits);
        server.setHandler(
            [handled = m_handled](HttpRequest &request) { return handle(request, handled); });
        server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return server.serverPort(); }
    const Handled &handled() const { return *m_handled; }

    HttpServer server;

private:
    static QCoro::Task<> handle(HttpRequest &request, std::shared_ptr<Handled> handled)
    {
        ++handled->requests;
        if (request.path() == "/big") {
            co_await request.respond(200, {}, QByteArray(16 * MiB, 'b'));
            co_return;
        }
        try {
            if (request.canReadBodyInto())
                handled->body += co_await readIntoFile(request);
            while (const auto piece = co_await request.readBodyPiece())
                handled->body += *piece;
        } catch (const std::exception &error) {
            handled->bodyFailures.append(QString::fromUtf8(error.what()));
            throw;
        }
        co_await request.respond(200, {}, "ok");
    }

    std::shared_ptr<Handled> m_handled = std::make_shared<Handled>();
};

std::unique_ptr<QTcpSocket> connectFrom(const QString &from, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(from));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Reads until the server closes the connection or `limit` passes; optionally writes `drip`
// a byte at a time meanwhile, one every 50 ms.
QCoro::Task<QByteArray> readUntilClosed(QTcpSocket &socket, std::chrono::milliseconds limit,
                                        QByteArray drip = {})
{
    QByteArray received;
    QElapsedTimer elapsed;
    elapsed.start();
    for (qsizetype next = 0;
         socket.state() == QAbstractSocket::ConnectedState && elapsed.elapsed() < limit.count();) {
        if (next < drip.size())
            socket.write(drip.mid(next++, 1));
        co_await qCoro(socket).waitForReadyRead(50);
        received += socket.readAll();
    }
    co_return received + socket.readAll();
}

// CPU time this process has used so far.
std::chrono::milliseconds cpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval &value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    return std::chrono::duration_cast<std::chrono::milliseconds>(time(usage.ru_utime) +
                                                                 time(usage.ru_stime));
}

QString lineLogged(const LogCapture &log, const QString &start)
{
    return log.linesStartingWith(QStringLiteral("Tovaro: ") + start).value(0);
}

// A receiver for the client's tests that answers as it is told once a request head is in: all
// at once, a byte every 50 ms, or never (reading and dropping what comes); or it never even
// accepts, so what the client sends only fills the kernel's buffers.
class ScriptedReceiver : public QObject
{
public:
    enum class Behaviour { answers, dripsAnswer, neverAnswers, neverAccepts };

    ScriptedReceiver(Behaviour behaviour, QByteArray answer = {})
        : m_behaviour(behaviour), m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        if (behaviour == Behaviour::neverAccepts)
            m_server.pauseAccepting();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Bytes taken off all connections, the heads included.
    qint64 received() const { return m_received; }

private:
    void serve(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            const QByteArray bytes = socket->readAll();
            m_received += bytes.size();
            if (head->endsWith("\r\n\r\n") || m_behaviour == Behaviour::neverAnswers)
                return;
            *head += bytes.left(bytes.indexOf("\r\n\r\n") + 4);
            if (!head->endsWith("\r\n\r\n"))
                return;
            if (m_behaviour == Behaviour::answers) {
                socket->write(m_answer);
                return;
            }
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket,
                    [this, socket, drip, sent = qsizetype(0)]() mutable {
                        socket->write(m_answer.mid(sent++, 1));
                        if (sent >= m_answer.size())
                            drip->stop();
                    });
            drip->start(50);
        });
    }

    Behaviour m_behaviour;
    QByteArray m_answer;
    QTcpServer m_server;
    qint64 m_received = 0;
};

struct UploadOutcome
{
    std::optional<HttpClient::Answer> answer;
    QString failure;
};

QCoro::Task<UploadOutcome> upload(quint16 port, const QString &path)
{
    UploadOutcome outcome;
    try {
        outcome.answer = co_await HttpClient::postFile(QHostAddress::LocalHost, port, "/transfer",
                                                       {}, path, 2s, 300ms);
    } catch (const std::exception &error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

class TestHttpLimits : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Looking up the system's proxy opens files of its own, on another thread, and would take
    // the one descriptor that the descriptor tests hand back for the server.
    void initTestCase() { QNetworkProxyFactory::setUseSystemConfiguration(false); }
    // A chunk line or trailer that never ends is refused with 400 once it outgrows the limit:
    // the body read fails, the connection closes long before megabytes have gone in, and no
    // connection ever kept more unparsed input than the limit.
    void linesWithoutEndAreRefused_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("repeat");
        QTest::newRow("chunk line") << chunkedHead + "5\r\nhello\r\n1;" << QByteArray("x");
        QTest::newRow("trailer line") << chunkedHead + "0\r\nx-trailer: " << QByteArray("x");
        QTest::newRow("trailer lines") << chunkedHead + "0\r\n" << QByteArray("x-t: abc\r\n");
    }
    void linesWithoutEndAreRefused()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, repeat);
        LimitedServer limited(HttpServer::Limits{});
        LogCapture log;
        auto socket = connectFrom(QStringLiteral("127.0.0.1"), limited.port());
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));

        const Flood flooded =
            await(flood(*socket, start, repeat.repeated(64 * 1024 / repeat.size()), 4 * MiB));
        QVERIFY2(flooded.received.startsWith("HTTP/1.1 400 "), flooded.received.left(100));
        QVERIFY2(flooded.sentBeforeAnswer < MiB, qPrintable(QString::number(flooded.sent)));
        QVERIFY(flooded.closedByServer);
        QTRY_COMPARE(limited.handled().bodyFailures.size(), 1);
        QVERIFY2(limited.handled().bodyFailures.first().contains("too long"),
                 qPrintable(limited.handled().bodyFailures.first()));
        QVERIFY(HttpServer::peakUnparsedInput() <= HttpServer::unparsedInputLimit);
        QVERIFY(!lineLogged(log, "input too long: 127.0.0.1 ").isEmpty());
        QCOMPARE(await(exchangeRaw(limited.port(), "GET /health HTTP/1.1\r\n\r\n")).status, 200);
    }

    // The head must be whole within the head time limit, however steadily its bytes arrive;
    // the peer gets 408 and the handler never runs.
    void slowHeadIsCutOff_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("dripped");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("half a head")
            << QByteArray("POST /transfer HTTP/1.1\r\nhost: 127.0.0.1\r\n") << QByteArray();
        QTest::newRow("a byte every 50 ms")
            << QByteArray() << QByteArray("POST /transfer HTTP/1.1\r\nhost: 127.0.0.1\r\n");
    }
    void slowHeadIsCutOff()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, dripped);
        LimitedServer limited(shortLimits());
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        auto socket = connectFrom(QStringLiteral("127.0.0.1"), limited.port());
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
        socket->write(sent);

        const QByteArray received = await(readUntilClosed(*socket, 5s, dripped));
        QVERIFY2(received.startsWith("HTTP/1.1 408 "), received);
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(elapsed.elapsed() >= 280); // a coarse timer may fire up to 5 % early
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(limited.handled().requests, 0);
        QCOMPARE(lineLogged(log, "head too slow"),
                 QStringLiteral("Tovaro: head too slow: 127.0.0.1 sent no whole request head "
                                "within 0.3 s"));
    }

    // A body with no byte for the stall time fails as a cut-off one does (the peer gets 408);
    // one that keeps moving, however slowly, arrives whole.
    void stalledBodyFails_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("dripped");
        QTest::addColumn<int>("status");
        const QByteArray head = "POST /transfer HTTP/1.1\r\ncontent-length: 20\r\n\r\n";
        QTest::newRow("nothing after the head") << head << QByteArray() << 408;
        QTest::newRow("stops midway") << head + "0123456789" << QByteArray() << 408;
        QTest::newRow("stops inside a chunk") << chunkedHead + "14\r\n01234" << QByteArray() << 408;
        QTest::newRow("a byte every 50 ms") << head << QByteArray("0123456789abcdefghij") << 200;
        // Past what one read takes, the rest goes by splice where the system has it.
        QTest::newRow("stops with most of a long body to come")
            << "POST /transfer HTTP/1.1\r\ncontent-length: 1048576\r\n\r\n" +
                   QByteArray(100 * 1024, 'x')
            << QByteArray("abc") << 408;
    }
    void stalledBodyFails()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, dripped);
        QFETCH(int, status);
        LimitedServer limited(shortLimits());
        LogCapture log;
        auto socket = connectFrom(QStringLiteral("127.0.0.1"), limited.port());
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
        socket->write(sent);

        const QByteArray received = await(readUntilClosed(*socket, 5s, dripped));
        QVERIFY2(received.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), received);
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        if (status == 200) {
            QCOMPARE(limited.handled().body, dripped);
            QCOMPARE(limited.handled().bodyFailures, QStringList());
        } else {
            QTRY_COMPARE(limited.handled().bodyFailures,
                         QStringList{QStringLiteral("no byte of the body arrived for 0.3 s")});
            QCOMPARE(lineLogged(log, "body stalled"),
                     QStringLiteral("Tovaro: body stalled: no byte of a request body from "
                                    "127.0.0.1 for 0.3 s"));
        }
    }

    // A peer that asks for a large answer and never reads it does not hold its connection.
    void unreadAnswerIsDropped()
    {
        LimitedServer limited(shortLimits());
        LogCapture log;
        auto socket = connectFrom(QStringLiteral("127.0.0.1"), limited.port());
        socket->setReadBufferSize(1);
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
        socket->write("GET /big HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(limited.handled().requests, 1);
        QTRY_COMPARE_WITH_TIMEOUT(limited.server.openConnections(), 0, 5000);
        QVERIFY(!lineLogged(log, "answer stalled: 127.0.0.1 ").isEmpty());
    }

    // Connections beyond a cap are closed at once, while those held stay open and other
    // addresses, below their cap, are served; once the held ones close, the refused address is
    // served again.
    void connectionCaps_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("served"); // meanwhile; empty when none can be
        const QString two = QStringLiteral("127.0.0.2");
        const QString three = QStringLiteral("127.0.0.3");
        QTest::newRow("per address") << QStringList{two, two} << two << three;
        QTest::newRow("in total") << QStringList{two, two, three, three}
                                  << QStringLiteral("127.0.0.4") << QString();
    }
    void connectionCaps()
    {
        QFETCH(QStringList, held);
        QFETCH(QString, refused);
        QFETCH(QString, served);
        HttpServer::Limits limits;
        limits.maxConnections = 4;
        limits.maxConnectionsPerAddress = 2;
        LimitedServer limited(limits);
        LogCapture log;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (const QString &from : held) {
            idle.push_back(connectFrom(from, limited.port()));
            QVERIFY(await(qCoro(*idle.back()).waitForConnected(5000)));
        }
        QTRY_COMPARE(limited.server.openConnections(), int(held.size()));

        QElapsedTimer elapsed;
        elapsed.start();
        auto beyond = connectFrom(refused, limited.port());
        QVERIFY(await(qCoro(*beyond).waitForConnected(5000)));
        const QByteArray received = await(readUntilClosed(*beyond, 5s));
        QCOMPARE(received, QByteArray());
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(lineLogged(log, "connection refused")
                    .startsWith("Tovaro: connection refused: closed a new connection from " +
                                refused + " at once"));
        if (!served.isEmpty()) {
            const auto answer = await(
                exchangeRaw(limited.port(), "GET /health HTTP/1.1\r\n\r\n", QHostAddress(served)));
            QCOMPARE(answer.status, 200);
        }
        for (const auto &socket : idle)
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

        // At once: the server must not count connections whose closes it has not handled yet.
        idle.clear();
        const auto answer = await(
            exchangeRaw(limited.port(), "GET /health HTTP/1.1\r\n\r\n", QHostAddress(refused)));
        QCOMPARE(answer.status, 200);
    }

    // A flood of refusals writes one line, then one that counts the rest of the interval.
    void refusalsAreLoggedOncePerInterval()
    {
        HttpServer::Limits limits = shortLimits();
        limits.maxConnectionsPerAddress = 1;
        LimitedServer limited(limits);
        LogCapture log;
        auto held = connectFrom(QStringLiteral("127.0.0.2"), limited.port());
        QVERIFY(await(qCoro(*held).waitForConnected(5000)));
        QTRY_COMPARE(limited.server.openConnections(), 1);
        for (int i = 0; i < 5; ++i) {
            auto refused = connectFrom(QStringLiteral("127.0.0.2"), limited.port());
            QVERIFY(await(qCoro(*refused).waitForConnected(5000)));
            await(readUntilClosed(*refused, 5s));
        }
        QCOMPARE(log.linesStartingWith(QStringLiteral("Tovaro: connection refused")).size(), 1);
        QTRY_COMPARE(log.linesStartingWith(QStringLiteral("Tovaro: connection refused")).value(1),
                     QStringLiteral("Tovaro: connection refused: 4 more in the last 0.5 s"));
    }

    // Once the process has run out of descriptors, accepting fails. The server says so, stops
    // watching its listening socket instead of spinning on it, and watches it again on its own,
    // so a request once the descriptors are back is served within 2 s. Whether the failure is
    // the first thing that happens to the listening socket or comes after requests were
    // served makes no difference.
    void acceptResumesAfterRunningOutOfDescriptors_data()
    {
        QTest::addColumn<bool>("servedBefore");
        QTest::newRow("first thing") << false;
        QTest::newRow("after a request") << true;
    }
    void acceptResumesAfterRunningOutOfDescriptors()
    {
        QFETCH(bool, servedBefore);
        LimitedServer limited(HttpServer::Limits{});
        LogCapture log;
        const DescriptorLimit limit(64);
        QVERIFY(limit.lowered());
        const QByteArray health = "GET /health HTTP/1.1\r\n\r\n";
        if (servedBefore)
            QCOMPARE(await(exchangeRaw(limited.port(), health)).status, 200);
        {
            SpareDescriptor spare;
            QVERIFY(spare.held());
            const DescriptorHog hog;
            spare.release();
            // Takes the last descriptor, so the server has none to accept it with.
            auto client = connectFrom(QStringLiteral("127.0.0.1"), limited.port());
            QVERIFY2(await(qCoro(*client).waitForConnected(2000)),
                     qPrintable(client->errorString()));
            QTRY_VERIFY(!lineLogged(log, "accept error").isEmpty());
            QVERIFY2(lineLogged(log, "accept error").contains("trying again in 100 ms"),
                     qPrintable(lineLogged(log, "accept error")));
            const auto busy = cpuTime();
            QTest::qWait(500);
            QVERIFY2(cpuTime() - busy < 100ms,
                     qPrintable(QString::number((cpuTime() - busy).count())));
        }
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(await(exchangeRaw(limited.port(), health)).status, 200);
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // An upload fails once nothing has moved for the stall time, whether the receiver stops
    // reading or never answers; one that keeps moving succeeds, however long it takes.
    void uploadFailsWhenTheReceiverStopsMoving_data()
    {
        QTest::addColumn<ScriptedReceiver::Behaviour>("behaviour");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("status"); // 0: the upload fails
        QTest::newRow("never reads") << ScriptedReceiver::Behaviour::neverAccepts << 32 * MiB << 0;
        QTest::newRow("never answers") << ScriptedReceiver::Behaviour::neverAnswers << MiB << 0;
        QTest::newRow("answers a byte every 50 ms")
            << ScriptedReceiver::Behaviour::dripsAnswer << MiB << 200;
    }
    void uploadFailsWhenTheReceiverStopsMoving()
    {
        QFETCH(ScriptedReceiver::Behaviour, behaviour);
        QFETCH(qint64, fileSize);
        QFETCH(int, status);
        ScriptedReceiver receiver(behaviour, "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok");
        const QString path = writeFile(QStringLiteral("upload.bin"), fileSize);
        QElapsedTimer elapsed;
        elapsed.start();
        const UploadOutcome outcome = await(upload(receiver.port(), path));
        if (status == 0) {
            QCOMPARE(outcome.failure, QStringLiteral("The receiver stopped responding"));
            QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        } else {
            QVERIFY2(outcome.answer, qPrintable(outcome.failure));
            QCOMPARE(outcome.answer->status, status);
            QCOMPARE(outcome.answer->body, QByteArray("ok"));
            QVERIFY(elapsed.elapsed() > 1000); // longer than the stall time, yet not cut off
        }
    }

    // A file that takes no splice (one opened for appending) gets the body copied instead.
    void bodyIntoAFileThatRefusesSplice()
    {
        if (!KernelCopy::enabled())
            QSKIP("the copy path is forced");
        HttpServer server;
        const auto handled = std::make_shared<Handled>();
        server.setHandler(
            [handled](HttpRequest &request) { return readIntoAppendedFile(request, handled); });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray body(4 * MiB + 5, '\0');
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 13 % 249);
        const qint64 movedBefore = KernelCopy::movedBytes();
        const auto answer = await(exchangeRaw(server.serverPort(), transferRequest(body, "a")));
        QCOMPARE(answer.status, 200);
        QVERIFY(handled->body == body);
        QCOMPARE(KernelCopy::movedBytes(), movedBefore);
    }

    // A receiver may refuse a body while it is still coming (507 once the disk fills): the
    // client stops sending and returns that answer.
    void answerBeforeTheBodyEndsStopsTheUpload()
    {
        ScriptedReceiver receiver(
            ScriptedReceiver::Behaviour::answers,
            "HTTP/1.1 507 Insufficient Storage\r\ncontent-length: 4\r\n\r\nfull");
        const QString path = writeFile(QStringLiteral("upload.bin"), 256 * MiB);
        const UploadOutcome outcome = await(upload(receiver.port(), path));
        QVERIFY2(outcome.answer, qPrintable(outcome.failure));
        QCOMPARE(outcome.answer->status, 507);
        QCOMPARE(outcome.answer->body, QByteArray("full"));
        QVERIFY2(receiver.received() < 128 * MiB, qPrintable(QString::number(receiver.received())));
    }

    // The client keeps at most answerBodyLimit bytes of a body, cut between characters, and
    // fails at an answer line that never ends instead of reading it on.
    void answerIsBounded_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status"); // 0: the upload fails
        QTest::addColumn<QByteArray>("body");
        const QByteArray text = QStringLiteral("履").toUtf8().repeated(MiB / 3);
        const qsizetype whole = HttpClient::answerBodyLimit / 3 * 3; // whole characters only
        QTest::newRow("long body")
            << "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray::number(MiB) + "\r\n\r\n" +
                   QByteArray(MiB, 'a')
            << 200 << QByteArray(HttpClient::answerBodyLimit, 'a');
        QTest::newRow("long text")
            << "HTTP/1.1 500 Failed\r\ncontent-length: " + QByteArray::number(text.size()) +
                   "\r\n\r\n" + text
            << 500 << text.left(whole);
        QTest::newRow("chunk line without end")
            << "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n1;" + QByteArray(4 * MiB, 'x')
            << 0 << QByteArray();
        QTest::newRow("trailer without end")
            << "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n0\r\nx: " +
                   QByteArray(4 * MiB, 'x')
            << 0 << QByteArray();
    }
    void answerIsBounded()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ScriptedReceiver receiver(ScriptedReceiver::Behaviour::answers, answer);
        const UploadOutcome outcome =
            await(upload(receiver.port(), writeFile(QStringLiteral("small.bin"), 1)));
        if (status == 0) {
            QVERIFY2(outcome.failure.startsWith("Malformed answer: a line longer than"),
                     qPrintable(outcome.failure));
            return;
        }
        QVERIFY2(outcome.answer, qPrintable(outcome.failure));
        QCOMPARE(outcome.answer->status, status);
        QCOMPARE(outcome.answer->body.size(), body.size());
        QVERIFY(outcome.answer->body == body);
    }
};

QTEST_GUILESS_MAIN(TestHttpLimits)
#include "tst_http_limits.moc"
