#pragma once

#include <QByteArray>
#include <QString>

// Writes content to path (making the folders on the way) and returns path. A test cannot go
// on without its file, so a failure ends the test program with the reason.
QString writeTestFile(const QString &path, const QByteArray &content);
// The same for a file of size bytes, all zero, that takes no disk space (a sparse file).
QString writeSparseTestFile(const QString &path, qint64 size);

// How many of this process's open descriptors point at a file in folder, named or not yet:
// a reception under way holds one, before anything shows in a listing of the folder.
int openFilesIn(const QString &folder);
