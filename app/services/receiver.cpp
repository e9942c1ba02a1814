#include "services/nearby_transfer_service.h"

#include "http/http_server.h"
#include "services/file_names.h"
#include "services/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <stdexcept>

namespace {

const QByteArray fileNameHeader = QByteArrayLiteral("x-tovaro-file-name");
const QByteArray senderHeader = QByteArrayLiteral("x-tovaro-sender");
const QList<HttpRequest::Header> jsonContent{
    {QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8")}};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The one value of a header that may appear at most once; two values make the request
// ambiguous, so it is refused rather than guessed at.
std::optional<QByteArray> singleHeader(const HttpRequest &request, const QByteArray &name)
{
    const auto values = request.headerValues(name);
    if (values.size() > 1)
        throw std::runtime_error("the header " + name.toStdString() + " is given more than once");
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

// A new file in the inbox under the first free candidate name. Creating it exclusively is
// what reserves the name: two receptions of one name at once cannot pick the same file, and
// a link planted in the inbox is a taken name, never followed.
std::unique_ptr<QFile> createAvailableFile(const QString &inbox, const QString &safeName)
{
    for (int n = 0;; ++n) {
        auto file =
            std::make_unique<QFile>(QDir(inbox).filePath(FileNames::candidateName(safeName, n)));
        // Unbuffered: each piece goes to the file system as it arrives, and a failed write
        // reports the system's reason (such as a full disk) instead of a generic one.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return file;
        const QFileInfo existing(file->fileName());
        if (existing.isDir() && !existing.isSymLink()) {
            throw std::runtime_error("cannot store " + utf8(existing.fileName()) +
                                     ": a folder of that name is in the inbox");
        }
        if (!existing.exists() && !existing.isSymLink()) {
            throw std::runtime_error("cannot create " + utf8(existing.fileName()) + ": " +
                                     utf8(file->errorString()));
        }
    }
}

// A received file that is removed again unless its reception completes: a cut-off or
// failed upload must not leave a truncated file that looks like a received one.
class IncomingFile
{
public:
    explicit IncomingFile(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}
    ~IncomingFile()
    {
        if (!m_kept)
            m_file->remove();
    }
    IncomingFile(const IncomingFile &) = delete;
    IncomingFile &operator=(const IncomingFile &) = delete;

    // A short write is retried: only the failing call carries the system's reason.
    void write(const QByteArray &piece)
    {
        for (qsizetype done = 0; done < piece.size();) {
            const qint64 written = m_file->write(piece.constData() + done, piece.size() - done);
            if (written <= 0)
                fail();
            done += written;
        }
    }
    // Closes the complete file and keeps it; returns its path.
    QString keep()
    {
        if (!m_file->flush())
            fail();
        m_file->close();
        m_kept = true;
        return m_file->fileName();
    }

private:
    [[noreturn]] void fail() const
    {
        throw std::runtime_error("cannot write " + utf8(QFileInfo(*m_file).fileName()) + ": " +
                                 utf8(m_file->errorString()));
    }

    std::unique_ptr<QFile> m_file;
    bool m_kept = false;
};

boost::json::object peerJson(const NearbyPeer &peer)
{
    boost::json::object json;
    json["id"] = utf8(peer.id());
    json["name"] = utf8(peer.name());
    json["platform"] = utf8(peer.platformLabel());
    json["address"] = utf8(peer.address().toString());
    json["transferPort"] = peer.transferPort();
    return json;
}

} // namespace

QCoro::Task<> NearbyTransferService::openReceiver()
{
    auto server = std::make_unique<HttpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, 0))
        throw std::runtime_error("cannot open the receiver: " + utf8(server->errorString()));
    server->setHandler([this](HttpRequest &request) { return handleTransferRequest(request); });
    m_receiverServer = std::move(server);
    log(QStringLiteral("receiver listening on %1").arg(m_receiverServer->serverPort()));
    co_return;
}

void NearbyTransferService::closeReceiver()
{
    // Receptions cut off here fail on their own right after, removing their partial files.
    if (auto server = std::move(m_receiverServer))
        server->close();
}

qint64 NearbyTransferService::transferPort() const
{
    return m_receiverServer ? m_receiverServer->serverPort() : 0;
}

QCoro::Task<> NearbyTransferService::handleTransferRequest(HttpRequest &request)
{
    if (request.method() == "GET" && request.path() == "/health") {
        boost::json::object health;
        health["ok"] = true;
        health["name"] = utf8(displayName());
        health["status"] = utf8(statusText());
        health["transferPort"] = transferPort();
        boost::json::array peerList;
        for (const auto &peer : peers())
            peerList.push_back(peerJson(peer));
        health["peers"] = std::move(peerList);
        co_await request.respond(200, jsonContent,
                                 QByteArray::fromStdString(boost::json::serialize(health)));
    } else if (request.method() == "POST" && request.path() == "/transfer") {
        co_await receiveFile(request);
    } else {
        co_await request.respond(404);
    }
}

QCoro::Task<> NearbyTransferService::receiveFile(HttpRequest &request)
{
    QByteArray failure;
    try {
        const QString name = FileNames::safeFileName(
            FileNames::decodeHeader(singleHeader(request, fileNameHeader)), now());
        const QString sender = FileNames::decodeHeader(singleHeader(request, senderHeader));
        // Made again if it was removed while running; something else in its place fails.
        if (!m_inboxDirectory || !QDir().mkpath(*m_inboxDirectory))
            throw std::runtime_error("cannot create the inbox folder " + utf8(inboxPath()));
        IncomingFile file(createAvailableFile(*m_inboxDirectory, name));
        while (const auto piece = co_await request.readBodyPiece())
            file.write(*piece);
        const QFileInfo stored(file.keep());
        const QString address = request.remoteAddress().toString();
        const QString peerName = !sender.isEmpty()    ? sender
                                 : !address.isEmpty() ? address
                                                      : QStringLiteral("Peer");
        addActivity(TransferRecord(newUuid(), stored.fileName(), peerName,
                                   TransferDirection::incoming, TransferStatus::received, now(),
                                   stored.size()));
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (failure.isNull())
        co_await request.respond(200, jsonContent, QByteArrayLiteral(R"({"ok":true})"));
    else
        co_await request.respond(500, {}, failure);
}
