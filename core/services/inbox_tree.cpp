/*
 * Builds received folder trees under the inbox through directory descriptors. components turns a
 * sender's relative path into checked, safe names, and openInbox and openFolder walk down one
 * level at a time with openat. makeFreeFolder and entryAt choose and inspect names inside a
 * parent, FolderHandle owns one descriptor and closes it on destruction, and TopFolders remembers,
 * per folder id and top name, which name a sent folder was stored under.
 */
#include "services/inbox_tree.h"

#include "services/file_names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Must run right after the failing call, before anything else can change errno.
std::string systemReason()
{
    return std::strerror(errno);
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

} // namespace

// The moved-from handle is left with -1, so its destructor closes nothing.
FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{}

// The guard keeps self-assignment from closing the descriptor it would then keep.
FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList InboxTree::components(const QString &relativePath, const QDateTime &now)
{
    if (relativePath.isEmpty())
        throw RequestRefused("the relative path is empty or not base64url UTF-8");
    if (relativePath.startsWith(u'/') || relativePath.startsWith(u'\\'))
        throw RequestRefused("the relative path is absolute");
    if (relativePath.toUtf8().size() > maxPathBytes)
        throw RequestRefused("the relative path is longer than " + std::to_string(maxPathBytes) +
                             " bytes");
    // A backslash separates folders where the sender may live; taken as a separator here too,
    // "..\\x" cannot pass as one harmless name.
    QString unified = relativePath;
    unified.replace(u'\\', u'/');
    // Example: "photos\..\x" becomes "photos/../x" and is refused for its ".." part; "a//b" and
    // "a/" are refused for an empty part.
    const QStringList parts = unified.split(u'/');
    // maxDepth counts folders, so the parts may number one more, the last being the file.
    if (parts.size() > maxDepth + 1)
        throw RequestRefused("the relative path is deeper than " + std::to_string(maxDepth) +
                             " folders");
    QStringList safe;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            throw RequestRefused("the relative path has an empty, \".\" or \"..\" component");
        // A part of only blanks, or of blanks around "." or "..", passes the check above and
        // becomes the timestamped name.
        safe.append(FileNames::safeFileName(part, now));
    }
    // Folders are cut to one component's length here, their end going rather than a last
    // ".xyz"; the file's name is cut when it is stored, as any file's is.
    for (qsizetype i = 0; i + 1 < safe.size(); ++i)
        safe[i] = FileNames::candidateName(safe[i], 0, FileNames::Kind::folder);
    return safe;
}

void InboxTree::checkFolderId(const QByteArray &id)
{
    const bool tokenCharacters = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    // An empty id passes all_of, so the emptiness test is what refuses it.
    if (id.isEmpty() || id.size() > maxFolderIdBytes || !tokenCharacters)
        throw RequestRefused("the folder id is not a token of at most " +
                             std::to_string(maxFolderIdBytes) + " letters, digits, - and _");
}

FolderHandle InboxTree::openInbox(const QString &inbox)
{
    const int fd = ::open(encoded(inbox).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the inbox folder " + utf8(inbox) + ": " +
                                 systemReason());
    return FolderHandle(fd, inbox);
}

FolderHandle InboxTree::openFolder(const FolderHandle &parent, const QString &name)
{
    const QByteArray local = encoded(name);
    // EEXIST is tolerated so that a folder made by an earlier file of the same tree is reused;
    // whatever holds the name is checked by the open below.
    if (::mkdirat(parent.fd(), local.constData(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the folder " + utf8(name) + ": " + systemReason());
    // O_NOFOLLOW with O_DIRECTORY refuses a link or a file in the folder's place, so a link placed
    // there is not followed out of the inbox.
    const int fd =
        ::openat(parent.fd(), local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return FolderHandle(fd, parent.filePath(name));
    if (errno == ELOOP || errno == ENOTDIR)
        throw std::runtime_error("cannot store into " + utf8(name) +
                                 ": something other than a folder has that name in the inbox");
    throw std::runtime_error("cannot open the folder " + utf8(name) + ": " + systemReason());
}

QString InboxTree::makeFreeFolder(const FolderHandle &parent, const QString &name)
{
    // Each mkdirat creates or fails atomically, so of two callers racing for "photos" only one
    // gets it; the other moves on to "photos (1)".
    for (int n = 0;; ++n) {
        const QString candidate = FileNames::candidateName(name, n, FileNames::Kind::folder);
        if (::mkdirat(parent.fd(), encoded(candidate).constData(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            throw std::runtime_error("cannot create the folder " + utf8(candidate) + ": " +
                                     systemReason());
    }
}

InboxTree::Entry InboxTree::entryAt(const FolderHandle &parent, const QString &name)
{
    struct stat status
    {};
    // AT_SYMLINK_NOFOLLOW makes a link to a folder count as other; any failure but ENOENT, such as
    // a denied permission, also counts as other.
    if (::fstatat(parent.fd(), encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry::none : Entry::other;
    return S_ISDIR(status.st_mode) ? Entry::folder : Entry::other;
}

std::optional<QString> TopFolders::find(const QByteArray &folderId, const QString &top) const
{
    for (const Choice &choice : m_choices) {
        if (choice.folderId == folderId && choice.top == top)
            return choice.chosen;
    }
    return std::nullopt;
}

void TopFolders::remember(const QByteArray &folderId, const QString &top, const QString &chosen)
{
    // When the list is full, the oldest choice is dropped before the new one is appended.
    if (m_choices.size() >= limit)
        m_choices.removeFirst();
    m_choices.append({folderId, top, chosen});
}
