// What a sent folder holds: its regular files in a fixed order with their paths from the
// folder's parent, and what is skipped (links, special files, folders left empty) counted.
#include "services/folder_walk.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

class TestFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
};

namespace {

// Makes each entry under root: "name -> target" a link, "name/" a folder, "name|" a fifo,
// "name=" a socket, anything else a file holding its own name.
void build(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = QDir(root).filePath(entry.section(u' ', 0, 0));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (entry.contains(QStringLiteral(" -> "))) {
            QVERIFY(QFile::link(entry.section(QStringLiteral(" -> "), 1), path));
        } else if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
        } else if (entry.endsWith(u'|')) {
            QCOMPARE(::mkfifo(QFile::encodeName(path.chopped(1)).constData(), 0600), 0);
        } else if (entry.endsWith(u'=')) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray local = QFile::encodeName(path.chopped(1));
            std::strncpy(address.sun_path, local.constData(), sizeof(address.sun_path) - 1);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
            ::close(fd);
        } else {
            writeTestFile(path, entry.toUtf8());
        }
    }
}

} // namespace

void TestFolderWalk::walk_data()
{
    QTest::addColumn<QStringList>("entries"); // under the sent folder "top"
    QTest::addColumn<QStringList>("files");   // relative paths, in the walk's order
    QTest::addColumn<QList<int>>("skipped");  // empty folders, links, special files

    QTest::newRow("nested, sorted by code point")
        << QStringList{"b.txt", "a/z.txt", "a/deep/er/y.txt", "B.txt", "é.txt", ".hidden"}
        << QStringList{"top/.hidden", "top/B.txt", "top/a/deep/er/y.txt",
                       "top/a/z.txt", "top/b.txt", "top/é.txt"}
        << QList<int>{0, 0, 0};
    QTest::newRow("links are skipped, never followed")
        << QStringList{"f.txt",     "to-file -> f.txt",  "to-root -> /",
                       "loop -> .", "broken -> nowhere", "sub/to-parent -> .."}
        << QStringList{"top/f.txt"} << QList<int>{1, 5, 0};
    QTest::newRow("special files are skipped") << QStringList{"f.txt", "pipe|", "socket="}
                                               << QStringList{"top/f.txt"} << QList<int>{0, 0, 2};
    QTest::newRow("an empty folder inside an empty one counts once")
        << QStringList{"f.txt", "empty/", "outer/inner/", "other/"} << QStringList{"top/f.txt"}
        << QList<int>{3, 0, 0};
    QTest::newRow("the folder itself empty")
        << QStringList{} << QStringList{} << QList<int>{1, 0, 0};
    QTest::newRow("nothing but empty folders")
        << QStringList{"a/", "b/c/"} << QStringList{} << QList<int>{1, 0, 0};
}

void TestFolderWalk::walk()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, skipped);
    QTemporaryDir root;
    const QString top = QDir(root.path()).filePath(QStringLiteral("top"));
    QVERIFY(QDir().mkpath(top));
    build(top, entries);

    // A trailing separator names the same folder.
    const FolderWalk::Result result = FolderWalk::walk(top + u'/');
    QStringList walked;
    qint64 bytes = 0;
    for (const FolderWalk::File &file : result.files) {
        walked.append(file.relativePath);
        QCOMPARE(file.path, QDir(root.path()).filePath(file.relativePath));
        bytes += QFileInfo(file.path).size();
    }
    QCOMPARE(walked, files);
    QCOMPARE(result.totalBytes(), bytes);
    QCOMPARE((QList<int>{result.emptyFolders, result.links, result.specialFiles}), skipped);

    // The walk the service awaits, on a pool thread, finds the same.
    QFuture<FolderWalk::Result> aside = FolderWalk::walkAside(top);
    aside.waitForFinished();
    QCOMPARE(aside.resultCount(), 1);
    QStringList walkedAside;
    for (const FolderWalk::File &file : aside.result().files)
        walkedAside.append(file.relativePath);
    QCOMPARE(walkedAside, files);
    QCOMPARE(aside.result().skipped(), result.skipped());
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "tst_folder_walk.moc"
