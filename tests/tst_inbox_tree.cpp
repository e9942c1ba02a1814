// The receiver's memory of the top folder each sent folder got: found again by folder id and
// top name together, and bounded, forgetting the oldest choice first.
#include "services/inbox_tree.h"

#include <QTest>

class TestInboxTree : public QObject
{
    Q_OBJECT

private slots:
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
