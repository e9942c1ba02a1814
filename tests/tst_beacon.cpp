// The beacon both ways: the bytes an instance sends, where it sends them, which datagrams make
// a peer, and how a beacon's values become a peer record: every field has a fallback, so odd
// values give a usable record instead of a failure.
#include "services/beacon.h"

#include <QTest>

namespace {

// The datagram's sender. Expected address labels come from it and never from the payload;
// recordKeepsSenderAndTime sends an "address" member that is ignored.
const QHostAddress from(QStringLiteral("10.0.0.7"));

// Pastes raw bytes without escaping, so rows can inject invalid UTF-8. The port goes in unquoted,
// so passing a quoted value yields the text form.
QByteArray beacon(const QByteArray &id, const QByteArray &name, const QByteArray &platform,
                  const QByteArray &port = "8080")
{
    return R"({"protocol":"tovaro-v1","id":")" + id + R"(","name":")" + name + R"(","platform":")" +
           platform + R"(","transferPort":)" + port + "}";
}

// A beacon with the one member given as raw JSON text, or left out for "". Every other member
// is missing but the tag and, unless it is the one given, a port.
std::optional<NearbyPeer> decodeWith(const char *member, const QByteArray &rawValue)
{
    // For example, decodeWith("name", "42") gives
    // {"protocol":"tovaro-v1","transferPort":1,"name":42}. decodeWith("transferPort", "") gives
    // the tag alone, which makes no peer.
    QByteArray text = R"({"protocol":"tovaro-v1")";
    if (qstrcmp(member, "transferPort") != 0)
        text += R"(,"transferPort":1)";
    if (!rawValue.isEmpty())
        text += ",\"" + QByteArray(member) + "\":" + rawValue;
    // An invalid time is passed because these checks never look at when the peer was seen.
    return Beacon::decode(text + "}", from, QDateTime());
}

// qFatal ends the whole run. This is used where the port of 1 from decodeWith should always make a
// peer.
NearbyPeer peerWith(const char *member, const QByteArray &rawValue)
{
    const auto peer = decodeWith(member, rawValue);
    if (!peer)
        qFatal("the beacon made no peer");
    return *peer;
}

// Turns addresses into text so a mismatch prints readable lists.
QStringList addressTexts(const QList<QHostAddress> &addresses)
{
    QStringList result;
    for (const QHostAddress &address : addresses)
        result.append(address.toString());
    return result;
}

} // namespace

class TestBeacon : public QObject
{
    Q_OBJECT

private slots:
    void encodedBytes()
    {
        // Pins the exact bytes. Members come in fixed order, inner quotes are escaped with a
        // backslash, and the non-ASCII letter stays raw UTF-8. Platform is always "linux", with
        // wifi true and bluetooth false.
        QCOMPARE(Beacon::encode(QStringLiteral("0f8e3c1a-1b2c-4d5e-8f90-123456789abc"),
                                QStringLiteral("Zoë's \"Mac\""), 51234),
                 QByteArray("{\"protocol\":\"tovaro-v1\","
                            "\"id\":\"0f8e3c1a-1b2c-4d5e-8f90-123456789abc\","
                            "\"name\":\"Zoë's \\\"Mac\\\"\",\"platform\":\"linux\","
                            "\"transferPort\":51234,\"wifi\":true,\"bluetooth\":false}"));
    }

    void encodedBeaconDecodesToItsPeer()
    {
        const auto peer = Beacon::decode(Beacon::encode("id-1", "Ann", 4242), from, QDateTime());
        QVERIFY(peer);
        QCOMPARE(peer->id(), QStringLiteral("id-1"));
        // The label joins the sender address with the port carried in the beacon.
        QCOMPARE(peer->addressLabel(), QStringLiteral("10.0.0.7:4242"));
    }

    void targets_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("targets");
        // The multicast group and the limited broadcast always come first. Then each host address
        // adds itself with its last byte set to 255, in first-seen order and without duplicates.
        const QStringList fixed{"239.72.78.70", "255.255.255.255"};
        QTest::newRow("no network") << QStringList{} << fixed;
        QTest::newRow("one network")
            << QStringList{"192.168.1.20"} << fixed + QStringList{"192.168.1.255"};
        QTest::newRow("two addresses, one range")
            << QStringList{"192.168.1.23", "192.168.1.40"} << fixed + QStringList{"192.168.1.255"};
        QTest::newRow("mask is not looked at")
            << QStringList{"10.20.30.40"} << fixed + QStringList{"10.20.30.255"};
        QTest::newRow("first place kept") << QStringList{"10.0.0.5", "192.168.1.2", "10.0.0.9"}
                                          << fixed + QStringList{"10.0.0.255", "192.168.1.255"};
        QTest::newRow("loopback and link-local skipped")
            << QStringList{"127.0.0.1", "169.254.3.4", "172.16.5.6"}
            << fixed + QStringList{"172.16.5.255"};
        QTest::newRow("same as a fixed target") << QStringList{"255.255.255.7"} << fixed;
    }
    void targets()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, targets);
        QList<QHostAddress> input;
        for (const QString &text : addresses)
            input.append(QHostAddress(text));
        QCOMPARE(addressTexts(Beacon::buildTargets(input)), targets);
    }

    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("payload");
        // An empty label means the payload must make no peer.
        QTest::addColumn<QString>("label"); // name, platform and address; empty when dropped

        const QString ann = QStringLiteral("Ann (Mac) at 10.0.0.7:8080");
        QTest::newRow("valid") << beacon("p1", "Ann", "macos") << ann;
        QTest::newRow("any member order, extra members")
            << QByteArray(R"({"transferPort":8080,"extra":[1],"wifi":false,"name":"Ann",)"
                          R"("platform":"mac","id":"p1","protocol":"tovaro-v1"})")
            << ann;
        QTest::newRow("port as text") << beacon("p1", "Ann", "macos", R"("8080")") << ann;
        // Values above 65535 are still accepted and kept as they are.
        QTest::newRow("port above 16 bits") << beacon("p1", "Ann", "macos", "70000")
                                            << QStringLiteral("Ann (Mac) at 10.0.0.7:70000");
        QTest::newRow("unknown platform")
            << beacon("p1", "Ann", "beos") << QStringLiteral("Ann (Desktop) at 10.0.0.7:8080");
        // The invalid byte becomes U+FFFD rather than rejecting the beacon.
        QTest::newRow("malformed UTF-8 is replaced")
            << beacon("p1", "A\xffn", "macos") << QStringLiteral("A\uFFFDn (Mac) at 10.0.0.7:8080");

        // The tag must match exactly; another version, a trailing blank, a number or its absence
        // all reject. So does anything that is not a complete JSON object.
        QTest::newRow("other protocol")
            << QByteArray(beacon("p1", "Ann", "macos")).replace("tovaro-v1", "tovaro-v2")
            << QString();
        QTest::newRow("protocol with a blank")
            << QByteArray(beacon("p1", "Ann", "macos")).replace("tovaro-v1", "tovaro-v1 ")
            << QString();
        QTest::newRow("protocol not text")
            << QByteArray(R"({"protocol":1,"id":"p1","transferPort":8080})") << QString();
        QTest::newRow("protocol missing")
            << QByteArray(R"({"id":"p1","name":"Ann","transferPort":8080})") << QString();
        QTest::newRow("array") << "[" + beacon("p1", "Ann", "macos") + "]" << QString();
        QTest::newRow("not JSON") << QByteArray("hello") << QString();
        QTest::newRow("cut short") << beacon("p1", "Ann", "macos").chopped(1) << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        // The port must be a positive whole number. Missing, 0, -1, a word and 8080.0 all reject,
        // although 8080.0 still counts as text for names.
        QTest::newRow("port missing")
            << QByteArray(R"({"protocol":"tovaro-v1","id":"p1","name":"Ann"})") << QString();
        QTest::newRow("port zero") << beacon("p1", "Ann", "macos", "0") << QString();
        QTest::newRow("port negative") << beacon("p1", "Ann", "macos", "-1") << QString();
        QTest::newRow("port not a number") << beacon("p1", "Ann", "macos", R"("x")") << QString();
        QTest::newRow("port with fraction") << beacon("p1", "Ann", "macos", "8080.0") << QString();
    }
    void acceptance()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, label);
        const auto peer = Beacon::decode(payload, from, QDateTime());
        QCOMPARE(peer.has_value(), !label.isEmpty());
        if (peer) {
            QCOMPARE(QStringLiteral("%1 (%2) at %3")
                         .arg(peer->name(), peer->platformLabel(), peer->addressLabel()),
                     label);
        }
    }

    // Id and name share one rule. Strings are trimmed, and numbers and booleans become their JSON
    // text. Missing, null, empty or blank values fall back to "unknown" for the id and to "Nearby
    // desktop" for the name.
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
        // Each value is tried in two separate beacons, once as the id and once as the name.
        QCOMPARE(peerWith("id", value).id(), id);
        QCOMPARE(peerWith("name", value).name(), name);
    }

    // Only non-emptiness and avoiding the fallback are fixed for arrays and objects; their exact
    // text is not.
    void structuredTextIsNeverEmpty()
    {
        QVERIFY(!peerWith("name", "[]").name().isEmpty());
        QVERIFY(peerWith("id", R"({"a":1})").id() != QLatin1String("unknown"));
    }

    // Matching ignores case but, unlike names, does not trim blanks, so " macos" is unknown.
    // Values that are not text are unknown too, and unknown shows as "Desktop".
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

    void transferPort_data()
    {
        // The column holds the parsed number. The test expects a peer only when it is above zero,
        // so -5 parses but still makes no peer.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("port");
        QTest::newRow("integer") << QByteArray("8080") << qint64(8080);
        QTest::newRow("text") << QByteArray(R"("8080")") << qint64(8080);
        QTest::newRow("text with blanks") << QByteArray(R"("  8080 ")") << qint64(8080);
        QTest::newRow("plus sign") << QByteArray(R"("+8080")") << qint64(8080);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-5);
        QTest::newRow("negative text") << QByteArray(R"("-5")") << qint64(-5);
        // Text may carry blanks, a plus sign or a 0x prefix (0x1F90 is 8080), while a leading zero
        // stays decimal, so "010" is 10.
        QTest::newRow("hexadecimal") << QByteArray(R"("0x1F90")") << qint64(8080);
        QTest::newRow("leading zero is decimal") << QByteArray(R"("010")") << qint64(10);
        QTest::newRow("above 16 bits") << QByteArray("70000") << qint64(70000);
        QTest::newRow("largest") << QByteArray("9223372036854775807")
                                 << qint64(9223372036854775807);
        // Anything beyond the signed 64-bit range parses to 0, both as a number and as text. That
        // covers 2^64-1 and one past the largest value.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615") << qint64(0);
        QTest::newRow("beyond 64 bits as text")
            << QByteArray(R"("9223372036854775808")") << qint64(0);
        // Any fraction, even .0, any exponent, a word, split digits, a bare prefix, empty text,
        // booleans, null and a missing member all give 0.
        QTest::newRow("fraction") << QByteArray("8080.5") << qint64(0);
        QTest::newRow("zero fraction") << QByteArray("8080.0") << qint64(0);
        QTest::newRow("exponent") << QByteArray("8.08e3") << qint64(0);
        QTest::newRow("fraction as text") << QByteArray(R"("8080.0")") << qint64(0);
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
        // A beacon that names no port to send to makes no peer.
        const auto peer = decodeWith("transferPort", value);
        // When no peer is made the test compares 0, and a negative expected value folds to 0.
        QCOMPARE(peer ? peer->transferPort() : 0, port > 0 ? port : 0);
    }

    void recordKeepsSenderAndTime()
    {
        // The 250 ms make the comparison cover milliseconds, so the seen time must pass through
        // unchanged.
        const QDateTime seen(QDate(2026, 5, 1), QTime(8, 0, 0, 250));
        const auto peer = Beacon::decode(
            R"({"id":"p1","name":"Ann","platform":"windows","transferPort":8080,
                "protocol":"tovaro-v1","wifi":true,"address":"1.2.3.4"})",
            from, seen);
        QVERIFY(peer);
        // Whole-record equality: the payload's "address" and "wifi" leave no trace, and the sender
        // comes from the datagram.
        QCOMPARE(*peer,
                 NearbyPeer(QStringLiteral("p1"), QStringLiteral("Ann"), PeerPlatform::windows,
                            QHostAddress(QStringLiteral("10.0.0.7")), 8080, seen));
        QCOMPARE(peer->addressLabel(), QStringLiteral("10.0.0.7:8080"));
    }
};

// Needs no GUI; decoding and target building run without an event loop.
QTEST_GUILESS_MAIN(TestBeacon)
#include "tst_beacon.moc"
