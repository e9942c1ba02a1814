#include "services/folder_walk.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

// Returns whether any file under folder was taken.
bool walkFolder(const QString &folder, const QString &relative, FolderWalk::Result &result)
{
    QDir dir(folder);
    // System lists fifos, sockets and devices, and broken links, so they are counted too.
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (!dir.exists() || !dir.isReadable()) {
        ++result.unreadable;
        return false;
    }
    QStringList names = dir.entryList();
    // By code point, not by locale: the order must not depend on who sends.
    std::sort(names.begin(), names.end());
    bool tookAny = false;
    for (const QString &name : std::as_const(names)) {
        const QFileInfo entry(dir.filePath(name));
        const QString entryRelative = relative + u'/' + name;
        if (entry.isSymLink()) {
            ++result.links;
        } else if (entry.isDir()) {
            const int emptyBefore = result.emptyFolders;
            if (walkFolder(entry.filePath(), entryRelative, result))
                tookAny = true;
            else // empty folders inside an empty one: the outer one stands for all of them
                result.emptyFolders = emptyBefore + 1;
        } else if (entry.isFile()) {
            result.files.append({entry.filePath(), entryRelative, entry.size()});
            tookAny = true;
        } else {
            ++result.specialFiles;
        }
    }
    return tookAny;
}

QString counted(int count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

qint64 FolderWalk::Result::totalBytes() const
{
    qint64 total = 0;
    for (const File &file : files)
        total += file.size;
    return total;
}

QFuture<FolderWalk::Result> FolderWalk::walkAside(const QString &path)
{
    // Shared, since the pool takes only callables that can be copied.
    const auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(walk(path));
        promise->finish();
    });
    return future;
}

FolderWalk::Result FolderWalk::walk(const QString &path)
{
    Result result;
    // Cleaned first: "photos/" names the folder "photos" as well.
    const QFileInfo top(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!walkFolder(top.filePath(), top.fileName(), result) && result.unreadable == 0)
        result.emptyFolders = 1;
    return result;
}

QString FolderWalk::skippedText(const Result &result)
{
    QStringList parts;
    if (result.emptyFolders > 0)
        parts << counted(result.emptyFolders, "empty folder", "empty folders");
    if (result.links > 0)
        parts << counted(result.links, "link", "links");
    if (result.specialFiles > 0)
        parts << counted(result.specialFiles, "special file", "special files");
    if (result.unreadable > 0)
        parts << counted(result.unreadable, "unreadable folder", "unreadable folders");
    return parts.join(QStringLiteral(", "));
}
