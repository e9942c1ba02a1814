#include "services/reception.h"

#include "http/http_server.h"
#include "protocol/protocol.h"
#include "services/file_names.h"
#include "services/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

namespace {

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

} // namespace

Reception::Reception(HttpRequest &request, QString inbox, Clock now)
    : m_request(request), m_inbox(std::move(inbox)), m_now(std::move(now))
{}

QCoro::Task<TransferRecord> Reception::run()
{
    const QString name = FileNames::safeFileName(
        Protocol::decodeHeader(singleHeader(m_request, Protocol::fileNameHeader)), m_now());
    const QString sender = Protocol::decodeHeader(singleHeader(m_request, Protocol::senderHeader));
    // Made again if it was removed while running; something else in its place fails.
    if (m_inbox.isEmpty() || !QDir().mkpath(m_inbox))
        throw std::runtime_error("cannot create the inbox folder " + utf8(m_inbox));
    IncomingFile file(createAvailableFile(m_inbox, name));
    while (const auto piece = co_await m_request.readBodyPiece())
        file.write(*piece);
    const QFileInfo stored(file.keep());
    const QString address = m_request.remoteAddress().toString();
    const QString peerName = !sender.isEmpty()    ? sender
                             : !address.isEmpty() ? address
                                                  : QStringLiteral("Peer");
    co_return TransferRecord(newUuid(), stored.fileName(), peerName, TransferDirection::incoming,
                             TransferStatus::received, m_now(), stored.size());
}
