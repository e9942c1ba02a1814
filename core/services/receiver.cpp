/*
 * Serves the HTTP side of an instance. open binds a server whose handler routes GET health and
 * POST transfer through static coroutines holding a guarded pointer, so a request that outlives
 * the Receiver ends quietly. Each transfer gets a fresh id and sits in m_underWay while its
 * Reception runs, reporting every state through tell. cancel aborts requests and marks their ids,
 * which receive then reports as "Cancelled".
 */
#include "services/receiver.h"

#include "http/http_server.h"
#include "log.h"
#include "protocol/protocol.h"
#include "services/inbox_tree.h"
#include "services/reception.h"
#include "services/uuid.h"

#include <stdexcept>

namespace {

const QList<HttpRequest::Header> jsonContent{
    {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8")}};

// The folder a request's file belongs to, when it names one; a malformed folder id is
// refused by the reception before it has an entry.
std::optional<IncomingFolders::Key> folderOf(const HttpRequest &request)
{
    // Only exactly one folder id header makes a key; the key pairs it with the sender's address,
    // so two senders using the same id stay apart.
    const auto ids = request.headerValues(Protocol::folderIdHeader);
    if (ids.size() != 1)
        return std::nullopt;
    return IncomingFolders::Key{request.remoteAddress().toString(), ids.first()};
}

} // namespace

Receiver::Receiver(Clock now, HealthReport health, QObject *parent)
    : QObject(parent), m_now(std::move(now)), m_health(std::move(health))
{}

Receiver::~Receiver()
{
    close();
}

void Receiver::open()
{
    auto server = std::make_unique<HttpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, 0))
        throw std::runtime_error("cannot open the receiver: " +
                                 server->errorString().toStdString());
    server->setHandler(
        [self = QPointer<Receiver>(this)](HttpRequest &request) { return serve(self, request); });
    m_server = std::move(server);
    Log::line(QStringLiteral("receiver listening on %1").arg(m_server->serverPort()));
}

void Receiver::close()
{
    // Moving the server out first leaves m_server null before closing, so port() answers 0 and a
    // second close does nothing.
    if (auto server = std::move(m_server))
        server->close();
}

quint16 Receiver::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QCoro::Task<> Receiver::serve(QPointer<Receiver> self, HttpRequest &request)
{
    if (!self)
        co_return; // the connection answers 500 on its own
    if (request.method() == "GET" && request.path() == Protocol::healthPath)
        co_await request.respond(200, jsonContent, self->m_health());
    else if (request.method() == "POST" && request.path() == Protocol::transferPath)
        co_await receive(self, request);
    else
        co_await request.respond(404);
}

bool Receiver::cancel(const QString &id)
{
    // Aborting makes the reception's read fail; the mark in m_cancelled turns that failure into
    // "Cancelled" in receive.
    if (HttpRequest *request = m_underWay.value(id)) {
        m_cancelled.insert(id);
        request->abort();
        return true;
    }
    const std::optional<IncomingFolders::Cancelled> folder = m_folders.cancel(id);
    if (!folder)
        return false;
    // Each file of the folder still under way is aborted the same way; the folder's entry is
    // announced at once.
    for (const QString &file : folder->filesUnderWay) {
        if (HttpRequest *request = m_underWay.value(file)) {
            m_cancelled.insert(file);
            request->abort();
        }
    }
    emit folderChanged(folder->entry);
    return true;
}

QCoro::Task<> Receiver::receive(QPointer<Receiver> self, HttpRequest &request)
{
    const std::optional<IncomingFolders::Key> folder = folderOf(request);
    // A file of a cancelled folder is refused before it gets an id or an entry.
    if (folder && self->m_folders.isCancelled(*folder)) {
        const QByteArray refusal = QByteArrayLiteral("Cancelled by the receiver");
        co_await request.respond(Protocol::folderRefusedStatus, QList<HttpRequest::Header>(),
                                 refusal);
        co_return;
    }
    const QString id = newUuid();
    std::optional<TransferRecord> entry;
    QByteArray failure;
    int failureStatus = 500;
    // Registered before the Reception starts, so cancel can reach it from its first wait; it is
    // removed afterwards, on success or failure alike.
    self->m_underWay.insert(id, &request);
    try {
        Reception reception(
            request, self->m_inbox, self->m_now, id,
            [self, &entry, &folder](const TransferRecord &update) {
                entry = update;
                if (self)
                    self->tell(folder, update);
            },
            &self->m_topFolders);
        const TransferRecord record = co_await reception.run();
        if (self)
            self->tell(folder, record);
    } catch (const RequestRefused &error) {
        failure = error.what();
        failureStatus = 400;
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!self)
        co_return; // closed meanwhile: the connection is gone too
    self->m_underWay.remove(id);
    // A mark left by cancel wins over whatever the reception ended with.
    if (self->m_cancelled.remove(id))
        failure = "Cancelled";
    if (failure.isNull()) {
        co_await request.respond(200, jsonContent, QByteArrayLiteral(R"({"ok":true})"));
        co_return;
    }
    const QString reason = QString::fromUtf8(failure);
    const QString from = entry ? entry->peerName() : request.remoteAddress().toString();
    Log::line(QStringLiteral("receiving %1 from %2 failed: %3")
                  .arg(entry ? Log::printable(entry->fileName()) : QStringLiteral("a file"),
                       Log::printable(from), Log::printable(reason)));
    // Without an entry nothing is emitted; only the log line and the answer remain.
    if (entry)
        self->tell(folder, entry->copyWith(TransferStatus::failed, reason));
    co_await request.respond(failureStatus, {}, failure);
}

void Receiver::tell(const std::optional<IncomingFolders::Key> &folder, const TransferRecord &file)
{
    // A folder's file goes out as a file and updates the folder's entry: its progress while
    // active, otherwise its end.
    if (folder) {
        emit folderFileChanged(file);
        emit folderChanged(file.isActive() ? m_folders.fileProgressed(*folder, file)
                                           : m_folders.fileEnded(*folder, file));
    } else if (file.isActive()) {
        emit receiving(file);
    } else if (file.status() == TransferStatus::received) {
        emit received(file);
    } else {
        emit receptionFailed(file);
    }
}
