#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (file.write(content) != content.size())
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}

QString writeSparseTestFile(const QString &path, qint64 size)
{
    QFile file(path);
    openForWriting(file);
    if (!file.resize(size))
        qFatal("cannot size %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}
