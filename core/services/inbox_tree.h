#pragma once

// Where a file sent as part of a folder goes: the folders of its relative path, rebuilt inside
// the inbox. A peer chooses that path, so every step is taken relative to a folder held open
// (never through a path that a link planted meanwhile could redirect), and a component that is
// a link or anything but a folder fails the reception instead of being followed.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A request the receiver refuses as malformed (400), with the reason.
class RequestRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A folder held open by descriptor, and its path for messages.
class FolderHandle
{
public:
    FolderHandle() = default;
    FolderHandle(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }

private:
    int m_fd = -1;
    QString m_path;
};

namespace InboxTree {

// Bounds on what a peer may ask the inbox to hold: folders above the file, and the relative
// path's length in UTF-8 bytes.
inline constexpr int maxDepth = 32;
inline constexpr qsizetype maxPathBytes = 4096;
// A folder id is a token of letters, digits, "-" and "_", at most this long.
inline constexpr qsizetype maxFolderIdBytes = 64;

// The components of a relative path a peer sent ("a/b/c.txt"), each made storable like a file
// name. Throws RequestRefused for an empty or absolute path, an empty, "." or ".." component,
// or a path over the bounds.
QStringList components(const QString &relativePath, const QDateTime &now);
// Throws RequestRefused unless id is a short token.
void checkFolderId(const QByteArray &id);

// The inbox itself, held open. Throws std::runtime_error.
FolderHandle openInbox(const QString &inbox);
// The folder name inside parent, made when missing; a link or a file there fails. Throws
// std::runtime_error.
FolderHandle openFolder(const FolderHandle &parent, const QString &name);
// Makes the first free " (n)" candidate of name as a new folder inside parent and returns the
// name it got. Anything already there, a link included, only takes the name.
QString makeFreeFolder(const FolderHandle &parent, const QString &name);
// What is at name inside parent, never following a link: a folder, something else, nothing.
enum class Entry { none, folder, other };
Entry entryAt(const FolderHandle &parent, const QString &name);

} // namespace InboxTree

// Which top folder each folder a peer sends has got, so that all its files land in one tree
// and two sends of a folder of one name never mix. The oldest choices are forgotten first.
class TopFolders
{
public:
    static constexpr qsizetype limit = 256;

    std::optional<QString> find(const QByteArray &folderId, const QString &top) const;
    void remember(const QByteArray &folderId, const QString &top, const QString &chosen);

private:
    struct Choice
    {
        QByteArray folderId;
        QString top;
        QString chosen;
    };
    QList<Choice> m_choices; // oldest first
};
