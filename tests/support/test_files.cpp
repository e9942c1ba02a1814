/*
 * File helpers for tests that end the program with qFatal on any failure rather than return an
 * error. openForWriting makes the parent folders and opens with WriteOnly, which truncates.
 * openFilesIn counts this process's descriptors under a folder by reading the links in
 * /proc/self/fd, which exists only on Linux.
 */
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

void openForWriting(QFile &file)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
}

} // namespace

QString writeTestFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    openForWriting(file);
    // A short write counts as a failure too.
    if (file.write(content) != content.size())
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}

QString writeSparseTestFile(const QString &path, qint64 size)
{
    QFile file(path);
    openForWriting(file);
    // Growing the new empty file fills it with zeros without writing them, which leaves a hole
    // where the file system supports one.
    if (!file.resize(size))
        qFatal("cannot size %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}

int openFilesIn(const QString &folder)
{
    // The trailing slash keeps "/tmp/in" from matching "/tmp/inbox/x"; the canonical form matches
    // the resolved paths that readlink reports.
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const auto entries =
        descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // Read raw: an unnamed file's target is "<folder>/#<inode> (deleted)".
        char target[4096];
        // readlink adds no terminating zero, so only size bytes are used.
        const ssize_t size = ::readlink(QFile::encodeName(descriptors.filePath(entry)).constData(),
                                        target, sizeof target);
        // Sockets and pipes have targets such as "socket:[…]", which never match the prefix.
        if (size > 0 && QFile::decodeName(QByteArray(target, size)).startsWith(prefix))
            ++count;
    }
    return count;
}
