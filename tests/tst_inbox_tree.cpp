// Folders of the inbox's tree: a sent folder's new top folder takes the first free name (a
// link or a file only takes a name), folder names are cut like a folder's and not like a
// file's, and the receiver's memory of chosen top folders is found by folder id and top name
// together and forgets the oldest choice first.
#include "services/inbox_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestInboxTree : public QObject
{
    Q_OBJECT

private slots:
    void newTopFoldersTakeTheFirstFreeName()
    {
        QTemporaryDir root;
        const FolderHandle inbox = InboxTree::openInbox(root.path());
        QCOMPARE(InboxTree::makeFreeFolder(inbox, "photos.2024"), "photos.2024");
        QVERIFY(QFile::link("/", root.filePath("photos.2024 (1)")));
        QFile file(root.filePath("photos.2024 (2)"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(InboxTree::makeFreeFolder(inbox, "photos.2024"), "photos.2024 (3)");
        QVERIFY(QFileInfo(root.filePath("photos.2024 (3)")).isDir());
        QCOMPARE(InboxTree::entryAt(inbox, "photos.2024 (1)"), InboxTree::Entry::other);
    }

    void longFolderNamesLoseTheirEnd()
    {
        const QString folder = QStringLiteral("a").repeated(300) + ".ext";
        const QString file = QStringLiteral("b").repeated(300) + ".txt";
        QCOMPARE(InboxTree::components(folder + "/" + file, QDateTime::fromSecsSinceEpoch(0)),
                 (QStringList{QStringLiteral("a").repeated(255), file}));
    }

    void topFoldersAreFoundByIdAndName()
    {
        TopFolders tops;
        tops.remember("f1", "album", "album (1)");
        tops.remember("f2", "album", "album (2)");
        QCOMPARE(tops.find("f1", "album"), std::optional<QString>("album (1)"));
        QCOMPARE(tops.find("f2", "album"), std::optional<QString>("album (2)"));
        QCOMPARE(tops.find("f1", "other"), std::nullopt);
        QCOMPARE(tops.find("f3", "album"), std::nullopt);
    }

    void topFoldersForgetTheOldestFirst()
    {
        TopFolders tops;
        for (int i = 0; i <= TopFolders::limit; ++i)
            tops.remember(QByteArray::number(i), "album", QStringLiteral("album (%1)").arg(i));
        QCOMPARE(tops.find("0", "album"), std::nullopt);
        QCOMPARE(tops.find("1", "album"), std::optional<QString>("album (1)"));
        QCOMPARE(tops.find(QByteArray::number(TopFolders::limit), "album"),
                 std::optional<QString>(QStringLiteral("album (%1)").arg(TopFolders::limit)));
    }
};

QTEST_GUILESS_MAIN(TestInboxTree)
#include "tst_inbox_tree.moc"
