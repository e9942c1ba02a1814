#pragma once

#include <QFuture>
#include <QList>
#include <QString>

// What of a folder goes out when it is sent: its regular files, in a fixed order, each with
// the path the receiver rebuilds. Links are never followed (a link to "/" would send the
// whole disk, a loop would never end), and what cannot be sent as a file is counted, not sent.
namespace FolderWalk {

struct File
{
    QString path;         // absolute, on this computer
    QString relativePath; // from the folder's parent, "/"-separated: "photos/2024/a.jpg"
    qint64 size = 0;
};

struct Result
{
    QList<File> files; // depth first, entries of a folder by name (code points)
    int emptyFolders =
        0;         // folders under which no file is sent; an empty one inside one counts once
    int links = 0; // symbolic links, to files and folders alike
    int specialFiles = 0; // fifos, sockets, devices
    int unreadable = 0;   // folders whose entries could not be listed

    qint64 totalBytes() const;
    int skipped() const { return emptyFolders + links + specialFiles + unreadable; }
};

// Walks the folder at path. The folder itself may be reached through a link (the user named
// it); nothing under it is.
Result walk(const QString &path);

// The same walk on a thread of Qt's global pool, which the application waits for when it
// ends: a tree of many thousands of files takes long enough to list that an event loop
// walking it would stand still. The walk touches nothing but the file system.
QFuture<Result> walkAside(const QString &path);

// "1 empty folder, 2 links": what walk skipped, in words; empty when nothing was skipped.
QString skippedText(const Result &result);

} // namespace FolderWalk
