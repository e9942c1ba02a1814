// How a beacon's values become a peer record: every field has a fallback, so odd values
// give a usable record instead of a failure.
#include "models/nearby_peer.h"

#include <QTest>

#include <boost/json.hpp>

namespace {

// A beacon with the one member given as raw JSON text, or an empty beacon for "".
NearbyPeer peerWith(const char *member, const QByteArray &rawValue)
{
    // An empty rawValue gives "{}", so the member is absent rather than null; otherwise the value
    // is pasted in unquoted, so a text must carry its own quotes, e.g. member "id" with rawValue
    // 42 gives {"id":42} and with "Ann" in quotes gives {"id":"Ann"}.
    const std::string text =
        rawValue.isEmpty() ? std::string("{}")
                           : "{\"" + std::string(member) + "\":" + rawValue.toStdString() + "}";
    // The text always starts with a brace, so as_object holds for every valid value; the sender
    // address and the empty time are the same for every row, since these tests only look at the
    // one member's field.
    return NearbyPeer::fromBeacon(boost::json::parse(text).as_object(),
                                  QHostAddress(QStringLiteral("10.0.0.7")), QDateTime());
}

} // namespace

// Each data-driven test here runs one beacon member through peerWith and checks only the field it
// feeds, so each row shows one value and its fallback.
class TestNearbyPeer : public QObject
{
    Q_OBJECT

private slots:
    // The same value is tried as id and as name: scalars keep their JSON text with outer blanks
    // trimmed (8080.0 stays "8080.0", not "8080"), and missing, null, empty or blank values fall
    // back to "unknown" for the id but "Nearby desktop" for the name.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray(R"("Ann")") << "Ann"
                               << "Ann";
        QTest::newRow("blanks around") << QByteArray(R"(" \tAnn Lee \n")") << "Ann Lee"
                                       << "Ann Lee";
        QTest::newRow("number") << QByteArray("42") << "42"
                                << "42";
        QTest::newRow("negative number") << QByteArray("-7") << "-7"
                                         << "-7";
        QTest::newRow("boolean") << QByteArray("true") << "true"
                                 << "true";
        QTest::newRow("whole number with fraction") << QByteArray("8080.0") << "8080.0"
                                                    << "8080.0";
        QTest::newRow("non-ASCII") << QByteArray(R"("Zoë")") << "Zoë"
                                   << "Zoë";
        QTest::newRow("missing") << QByteArray() << "unknown"
                                 << "Nearby desktop";
        QTest::newRow("null") << QByteArray("null") << "unknown"
                              << "Nearby desktop";
        QTest::newRow("empty") << QByteArray(R"("")") << "unknown"
                               << "Nearby desktop";
        QTest::newRow("blank") << QByteArray(R"("   ")") << "unknown"
                               << "Nearby desktop";
    }
    void texts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(peerWith("id", value).id(), id);
        QCOMPARE(peerWith("name", value).name(), name);
    }

    // An array or object is not plain text, yet it must still yield a name that is not empty and
    // an id other than the fallback; the exact text it gives is left open here.
    void structuredTextIsNeverEmpty()
    {
        QVERIFY(!peerWith("name", "[]").name().isEmpty());
        QVERIFY(peerWith("id", R"({"a":1})").id() != QLatin1String("unknown"));
    }

    // The word is matched without regard to case ("MacOS", "DARWIN", "Win32") but with its blanks,
    // so " macos" and "android " fall to unknown, as do other words, numbers, null and a missing
    // member; every unknown platform is labelled "Desktop".
    void platform_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<PeerPlatform>("platform");
        QTest::addColumn<QString>("label");
        const auto mac = PeerPlatform::macos;
        const auto windows = PeerPlatform::windows;
        const auto android = PeerPlatform::android;
        const auto unknown = PeerPlatform::unknown;
        QTest::newRow("macos") << QByteArray(R"("macos")") << mac << "Mac";
        QTest::newRow("MacOS") << QByteArray(R"("MacOS")") << mac << "Mac";
        QTest::newRow("mac") << QByteArray(R"("mac")") << mac << "Mac";
        QTest::newRow("DARWIN") << QByteArray(R"("DARWIN")") << mac << "Mac";
        QTest::newRow("windows") << QByteArray(R"("windows")") << windows << "Windows";
        QTest::newRow("Win32") << QByteArray(R"("Win32")") << windows << "Windows";
        QTest::newRow("Android") << QByteArray(R"("Android")") << android << "Android";
        QTest::newRow("blank before") << QByteArray(R"(" macos")") << unknown << "Desktop";
        QTest::newRow("blank after") << QByteArray(R"("android ")") << unknown << "Desktop";
        QTest::newRow("other word") << QByteArray(R"("linux")") << unknown << "Desktop";
        QTest::newRow("number") << QByteArray("7") << unknown << "Desktop";
        QTest::newRow("null") << QByteArray("null") << unknown << "Desktop";
        QTest::newRow("missing") << QByteArray() << unknown << "Desktop";
    }
    void platform()
    {
        QFETCH(QByteArray, value);
        QFETCH(PeerPlatform, platform);
        QFETCH(QString, label);
        const NearbyPeer peer = peerWith("platform", value);
        QCOMPARE(peer.platform(), platform);
        QCOMPARE(peer.platformLabel(), label);
    }

    // The port is kept as a qint64 without any range check, so -5 and 70000 pass as they are. A
    // text is trimmed and may carry a sign or a 0x prefix ("0x1F90" gives 8080), while a leading
    // zero stays decimal ("010" gives 10).
    void transferPort_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("port");
        QTest::newRow("integer") << QByteArray("8080") << qint64(8080);
        QTest::newRow("text") << QByteArray(R"("8080")") << qint64(8080);
        QTest::newRow("text with blanks") << QByteArray(R"("  8080 ")") << qint64(8080);
        QTest::newRow("plus sign") << QByteArray(R"("+8080")") << qint64(8080);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-5);
        QTest::newRow("negative text") << QByteArray(R"("-5")") << qint64(-5);
        QTest::newRow("hexadecimal") << QByteArray(R"("0x1F90")") << qint64(8080);
        QTest::newRow("leading zero is decimal") << QByteArray(R"("010")") << qint64(10);
        QTest::newRow("above 16 bits") << QByteArray("70000") << qint64(70000);
        QTest::newRow("largest") << QByteArray("9223372036854775807")
                                 << qint64(9223372036854775807);
        // Both the unsigned 64-bit maximum and 2^63 as text lie beyond qint64, so they give 0
        // instead of wrapping around.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615") << qint64(0);
        QTest::newRow("beyond 64 bits as text")
            << QByteArray(R"("9223372036854775808")") << qint64(0);
        // Unlike the id and name, the port accepts no fraction or exponent, even one that is
        // whole: 8080.0 gives 0 here though the same value is kept as text "8080.0" by texts.
        QTest::newRow("fraction") << QByteArray("8080.5") << qint64(0);
        QTest::newRow("zero fraction") << QByteArray("8080.0") << qint64(0);
        QTest::newRow("exponent") << QByteArray("8.08e3") << qint64(0);
        QTest::newRow("fraction as text") << QByteArray(R"("8080.0")") << qint64(0);
        // Any text that is not a whole integer after trimming, and any value that is neither a
        // number nor a text, gives 0.
        QTest::newRow("word") << QByteArray(R"("http")") << qint64(0);
        QTest::newRow("digits split by blank") << QByteArray(R"("80 80")") << qint64(0);
        QTest::newRow("prefix alone") << QByteArray(R"("0x")") << qint64(0);
        QTest::newRow("empty text") << QByteArray(R"("")") << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("missing") << QByteArray() << qint64(0);
    }
    void transferPort()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, port);
        QCOMPARE(peerWith("transferPort", value).transferPort(), port);
    }

    // The beacon's own "address" member is ignored in favour of the address the beacon came from,
    // and members such as protocol and wifi leave no trace in the record; the time seen is kept to
    // the millisecond.
    void recordKeepsSenderAndTime()
    {
        const QDateTime seen(QDate(2026, 5, 1), QTime(8, 0, 0, 250));
        const auto beacon = boost::json::parse(
                                R"({"id":"p1","name":"Ann","platform":"windows","transferPort":8080,
                                    "protocol":"tovaro-v1","wifi":true,"address":"1.2.3.4"})")
                                .as_object();
        const NearbyPeer peer =
            NearbyPeer::fromBeacon(beacon, QHostAddress(QStringLiteral("10.0.0.7")), seen);
        QCOMPARE(peer,
                 NearbyPeer(QStringLiteral("p1"), QStringLiteral("Ann"), PeerPlatform::windows,
                            QHostAddress(QStringLiteral("10.0.0.7")), 8080, seen));
        // The label joins the sender's address and the transfer port with a colon.
        QCOMPARE(peer.addressLabel(), QStringLiteral("10.0.0.7:8080"));
    }
};

QTEST_GUILESS_MAIN(TestNearbyPeer)
#include "tst_nearby_peer.moc"
