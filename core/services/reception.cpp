#include "services/reception.h"

#include "http/http_server.h"
#include "models/transfer_text.h"
#include "protocol/protocol.h"
#include "services/file_names.h"
#include "services/inbox_tree.h"
#include "services/transfer_progress.h"
#include "services/uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <memory>
#include <set>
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

bool unnamedFilesEnabled = true;

[[noreturn]] void failWriting(const QString &name, const QString &reason)
{
    throw std::runtime_error("cannot write " + utf8(name) + ": " + utf8(reason));
}

// Names taken by a folder cannot hold the file; any other taken name (a file, a link) moves the
// reception on to the next candidate and is never followed.
void refuseFolder(const FolderHandle &folder, const QString &name)
{
    if (InboxTree::entryAt(folder, name) == InboxTree::Entry::folder) {
        throw std::runtime_error("cannot store " + utf8(name) +
                                 ": a folder of that name is in the inbox");
    }
}

// Where a body goes while it arrives.
class IncomingFile
{
public:
    virtual ~IncomingFile() = default;

    // A short write is retried: only the failing call carries the system's reason.
    void write(const QByteArray &piece)
    {
        for (qsizetype done = 0; done < piece.size();) {
            const qint64 written = m_file.write(piece.constData() + done, piece.size() - done);
            if (written <= 0)
                failWriting(m_name, m_file.errorString());
            done += written;
        }
    }
    // Where a body can be written directly, from the file's position on.
    int descriptor() const { return m_file.handle(); }
    [[noreturn]] void failed(const char *reason) const
    {
        failWriting(m_name, QString::fromLocal8Bit(reason));
    }
    // Gives the complete file its name in the inbox; returns its path.
    virtual QString keep() = 0;

protected:
    QFile m_file;
    QString m_name; // the name the file has or will have, for messages
};

// On Linux: an unnamed file in the inbox (O_TMPFILE) that is linked under the first free
// candidate name only once it is whole. A cut-off reception, a quit or a crash therefore
// leaves nothing behind, and a name is taken only by a complete file.
class UnnamedIncomingFile final : public IncomingFile
{
public:
    UnnamedIncomingFile(int fd, FolderHandle folder, QString safeName)
        : m_folder(std::move(folder)), m_safeName(std::move(safeName))
    {
        m_name = m_safeName;
        // Unbuffered: each piece goes to the file system as it arrives, and a failed write
        // reports the system's reason (such as a full disk) instead of a generic one.
        if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            failWriting(m_name, m_file.errorString());
        }
    }

    // An unnamed file in the folder, or -1 where its file system does not make them.
    static int open(const FolderHandle &folder)
    {
#ifdef O_TMPFILE
        if (!unnamedFilesEnabled || ::access("/proc/self/fd", X_OK) != 0)
            return -1;
        const int fd = ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return -1;
        throw std::runtime_error("cannot create a file in the inbox: " +
                                 std::string(std::strerror(errno)));
#else
        Q_UNUSED(folder);
        return -1;
#endif
    }

    QString keep() override
    {
        const QByteArray source = "/proc/self/fd/" + QByteArray::number(m_file.handle());
        for (int n = 0;; ++n) {
            const QString name = FileNames::candidateName(m_safeName, n);
            if (::linkat(AT_FDCWD, source.constData(), m_folder.fd(),
                         QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_file.close();
                return m_folder.filePath(name);
            }
            if (errno != EEXIST)
                failWriting(name, QString::fromLocal8Bit(std::strerror(errno)));
            refuseFolder(m_folder, name);
        }
    }

private:
    FolderHandle m_folder;
    QString m_safeName;
};

// Elsewhere: the file is made under its name at once, reserving the name by exclusive
// creation, and removed again unless it completes: when the reception fails, and at the
// latest when the program ends.
class NamedIncomingFile final : public IncomingFile
{
public:
    NamedIncomingFile(const FolderHandle &folder, const QString &safeName)
    {
        for (int n = 0;; ++n) {
            m_name = FileNames::candidateName(safeName, n);
            const int fd = ::openat(folder.fd(), QFile::encodeName(m_name).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_path = folder.filePath(m_name);
                if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                 QFileDevice::AutoCloseHandle)) {
                    ::close(fd);
                    ::unlinkat(folder.fd(), QFile::encodeName(m_name).constData(), 0);
                    failWriting(m_name, m_file.errorString());
                }
                break;
            }
            if (errno != EEXIST) {
                throw std::runtime_error("cannot create " + utf8(m_name) + ": " +
                                         std::string(std::strerror(errno)));
            }
            refuseFolder(folder, m_name);
        }
        partialFiles().insert(m_path);
        static const bool cleanUpAtExit = [] {
            qAddPostRoutine(removePartialFiles);
            return true;
        }();
        Q_UNUSED(cleanUpAtExit);
    }
    ~NamedIncomingFile() override
    {
        m_file.close();
        if (partialFiles().erase(m_path) > 0)
            QFile::remove(m_path);
    }

    QString keep() override
    {
        if (!m_file.flush())
            failWriting(m_name, m_file.errorString());
        m_file.close();
        partialFiles().erase(m_path);
        return m_path;
    }

private:
    QString m_path;

    // Receptions still under way when the program ends never finish their coroutines, so
    // their files are removed here.
    static std::set<QString> &partialFiles()
    {
        static std::set<QString> files;
        return files;
    }
    static void removePartialFiles()
    {
        for (const QString &path : std::exchange(partialFiles(), {}))
            QFile::remove(path);
    }
};

// A body whose length is announced and does not fit is refused before anything is created:
// a disk filled to the last byte hurts the whole computer, not just this reception.
void checkSpace(std::optional<qint64> needed, const QString &inbox)
{
    struct statvfs space
    {};
    if (!needed || ::statvfs(QFile::encodeName(inbox).constData(), &space) != 0)
        return;
    const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
    if (*needed > free) {
        throw std::runtime_error(QStringLiteral("not enough space in the inbox: %1 needed, %2 free")
                                     .arg(TransferText::size(*needed), TransferText::size(free))
                                     .toStdString());
    }
}

// The length the request announces, when it announces one.
std::optional<qint64> announcedLength(const HttpRequest &request)
{
    const auto lengths = request.headerValues("content-length");
    bool ok = false;
    const qint64 length = lengths.size() == 1 ? lengths.first().trimmed().toLongLong(&ok) : -1;
    return ok && length >= 0 ? std::optional(length) : std::nullopt;
}

// The name a file would get now; the one it gets is chosen when it is whole.
QString nextFreeName(const QString &inbox, const QString &safeName)
{
    for (int n = 0;; ++n) {
        const QString candidate = FileNames::candidateName(safeName, n);
        const QFileInfo existing(QDir(inbox).filePath(candidate));
        if (!existing.exists() && !existing.isSymLink())
            return candidate;
    }
}

std::unique_ptr<IncomingFile> createIncomingFile(FolderHandle folder, const QString &safeName)
{
    const int fd = UnnamedIncomingFile::open(folder);
    if (fd >= 0)
        return std::make_unique<UnnamedIncomingFile>(fd, std::move(folder), safeName);
    return std::make_unique<NamedIncomingFile>(folder, safeName);
}

// The place a request asks for: the folders of its relative path above the file, or none.
struct Place
{
    QStringList folders; // storable components
    QString name;        // the file's storable name
    std::optional<QByteArray> folderId;
};

Place requestedPlace(const HttpRequest &request, const QDateTime &now)
{
    Place place;
    place.folderId = singleHeader(request, Protocol::folderIdHeader);
    if (place.folderId)
        InboxTree::checkFolderId(*place.folderId);
    const auto relative = singleHeader(request, Protocol::relativePathHeader);
    if (relative) {
        place.folders = InboxTree::components(Protocol::decodeHeader(relative), now);
        place.name = place.folders.takeLast();
    } else {
        place.name = FileNames::safeFileName(
            Protocol::decodeHeader(singleHeader(request, Protocol::fileNameHeader)), now);
    }
    return place;
}

// Opens the file's folder, from the inbox down, making what is missing. The top folder of a
// sent folder is the one chosen for its id, or the first free " (n)" name once it is new.
FolderHandle openPlace(const QString &inbox, Place &place, TopFolders &topFolders)
{
    FolderHandle folder = InboxTree::openInbox(inbox);
    if (place.folders.isEmpty())
        return folder;
    if (place.folderId) {
        const QString top = place.folders.first();
        std::optional<QString> chosen = topFolders.find(*place.folderId, top);
        if (!chosen) {
            chosen = InboxTree::makeFreeFolder(folder, top);
            topFolders.remember(*place.folderId, top, *chosen);
        }
        place.folders.first() = *chosen;
    }
    for (const QString &component : std::as_const(place.folders))
        folder = InboxTree::openFolder(folder, component);
    return folder;
}

} // namespace

void Reception::setUnnamedFilesEnabled(bool enabled)
{
    unnamedFilesEnabled = enabled;
}

Reception::Reception(HttpRequest &request, QString inbox, Clock now, QString id, Update update,
                     TopFolders *topFolders)
    : m_request(request), m_inbox(std::move(inbox)), m_now(std::move(now)), m_id(std::move(id)),
      m_update(std::move(update)), m_topFolders(topFolders)
{}

QCoro::Task<TransferRecord> Reception::run()
{
    Place place = requestedPlace(m_request, m_now());
    const QString sender = Protocol::decodeHeader(singleHeader(m_request, Protocol::senderHeader));
    const QString address = m_request.remoteAddress().toString();
    const QString peerName = !sender.isEmpty()    ? sender
                             : !address.isEmpty() ? address
                                                  : QStringLiteral("Peer");
    // The folders are opened before the entry is told, so that a file of a folder is shown
    // under the top folder it goes to; a failure on the way is told with the entry all the same.
    TransferRecord entry;
    const auto tell = [&] {
        const QString shownName = place.folders.isEmpty()
                                      ? nextFreeName(m_inbox, place.name)
                                      : (place.folders + QStringList{place.name}).join(u'/');
        entry = TransferRecord(m_id, shownName, peerName, TransferDirection::incoming,
                               TransferStatus::receiving, m_now(), announcedLength(m_request));
        m_update(entry);
    };
    FolderHandle folder;
    try {
        // Made again if it was removed while running; something else in its place fails.
        if (m_inbox.isEmpty() || !QDir().mkpath(m_inbox))
            throw std::runtime_error("cannot create the inbox folder " + utf8(m_inbox));
        checkSpace(announcedLength(m_request), m_inbox);
        TopFolders unshared;
        folder = openPlace(m_inbox, place, m_topFolders ? *m_topFolders : unshared);
    } catch (...) {
        tell();
        throw;
    }
    tell();
    const std::unique_ptr<IncomingFile> file = createIncomingFile(std::move(folder), place.name);
    TransferProgress progress;
    const std::function<void(qint64)> moved = [&](qint64 bytes) {
        if (progress.add(bytes))
            m_update(entry.withProgress(progress.done(), progress.bytesPerSecond()));
    };
    if (m_request.canReadBodyInto()) {
        try {
            co_await m_request.readBodyInto(file->descriptor(), moved);
        } catch (const BodyWriteError &error) {
            file->failed(error.what());
        }
    } else {
        while (const auto piece = co_await m_request.readBodyPiece()) {
            file->write(*piece);
            moved(piece->size());
        }
    }
    const QString storedPath = file->keep();
    const QFileInfo stored(storedPath);
    co_return TransferRecord(m_id, QDir(m_inbox).relativeFilePath(storedPath), peerName,
                             TransferDirection::incoming, TransferStatus::received,
                             entry.createdAt(), stored.size())
        .withProgress(stored.size(), progress.bytesPerSecond());
}
