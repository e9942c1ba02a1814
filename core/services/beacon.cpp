/*
 * Turns this instance's identity into a beacon datagram, reads peers' datagrams back into
 * NearbyPeer values, and lists the addresses beacons go to. Decoding parses JSON with Boost and
 * insists only on the protocol tag and a positive port. Every other member is read through
 * textForm, so a string, a number or a bool can stand where another kind was expected.
 */
#include "services/beacon.h"

#include <boost/json.hpp>

#include <QLocale>
#include <QStringList>

#include <limits>

QList<QHostAddress> Beacon::buildTargets(const QList<QHostAddress> &interfaceAddresses)
{
    QStringList texts{Protocol::multicastAddress().toString(),
                      Protocol::broadcastAddress().toString()};
    for (const QHostAddress &address : interfaceAddresses) {
        const QString text = address.toString();
        QStringList parts = text.split(QLatin1Char('.'));
        // Only dotted IPv4 text splits into four parts, so IPv6 addresses drop out here, as do
        // loopback and link-local ones.
        if (parts.size() != 4 || parts[0] == u"127" || text.startsWith(u"169.254."))
            continue;
        parts[3] = QStringLiteral("255");
        const QString target = parts.join(QLatin1Char('.'));
        if (!texts.contains(target))
            texts.append(target);
    }
    QList<QHostAddress> targets;
    for (const QString &text : texts)
        targets.append(QHostAddress(text));
    return targets;
}

namespace {

// What peers show on this instance's tile. A Linux desktop has no label of its own among the
// platforms peers know, so it announces itself as "linux" and is shown as a plain desktop.
constexpr const char *ownPlatform()
{
#if defined(Q_OS_MACOS)
    return "macos";
#elif defined(Q_OS_WIN)
    return "windows";
#else
    return "linux";
#endif
}

} // namespace

QByteArray Beacon::encode(const QString &deviceId, const QString &displayName, qint64 transferPort)
{
    const boost::json::object beacon{
        {"protocol", Protocol::beaconTag},
        {"id", deviceId.toStdString()},
        {"name", displayName.toStdString()},
        {"platform", ownPlatform()},
        {"transferPort", transferPort},
        {"wifi", true},
        {"bluetooth", false},
    };
    const std::string text = boost::json::serialize(beacon);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

QString fromUtf8(boost::json::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Always shows that the number has a fraction or an exponent, so that a reader of the text
// never takes 8080.0 for the integer 8080.
QString doubleText(double number)
{
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    // 8080.0 prints as "8080" and becomes "8080.0", so readInteger refuses it and a port sent as a
    // JSON double reads as 0; 1e+20 already has an exponent and is left alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString textForm(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::string:
        return fromUtf8(value.get_string());
    case boost::json::kind::int64:
        return QString::number(value.get_int64());
    case boost::json::kind::uint64:
        return QString::number(value.get_uint64());
    case boost::json::kind::double_:
        return doubleText(value.get_double());
    case boost::json::kind::bool_:
        return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null:
        return {};
    case boost::json::kind::array:
    case boost::json::kind::object:
        break;
    }
    // Arrays and objects fall through to their compact JSON text, so a structured id still gives a
    // non-empty string.
    return fromUtf8(boost::json::serialize(value));
}

bool isMissing(const boost::json::value *value)
{
    return value == nullptr || value->is_null();
}

QString stringValue(const boost::json::value *value, const QString &fallback)
{
    if (isMissing(value))
        return fallback;
    // Trimmed before the emptiness test, so a value of only blanks, or an empty string, takes the
    // fallback as a missing one does.
    const QString text = textForm(*value).trimmed();
    return text.isEmpty() ? fallback : text;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    // Starting at base makes any character outside the digit ranges fail the final test; so does
    // 'a' in base 10, whose value 10 is not below 10.
    int digit = base;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit < base ? digit : -1;
}

// Optional sign, then decimal digits or "0x" and hexadecimal digits; blanks around are
// ignored. Anything else, or a value outside 64 bits, is no integer.
std::optional<qint64> readInteger(const QString &raw)
{
    const QString text = raw.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    int base = 10;
    if (text.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        at += 2;
    }
    if (at == text.size())
        return std::nullopt;
    // One more for negatives, since qint64 reaches -9223372036854775808 but only
    // +9223372036854775807.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = digitValue(text[at], base);
        // Rejects before multiplying, so magnitude never wraps: in base 10 with magnitude
        // 922337203685477580, digit 7 passes since (limit - 7) / 10 equals it, and digit 8 fails
        // since (limit - 8) / 10 is 922337203685477579.
        if (digit < 0 || magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    // Negating in unsigned arithmetic keeps the most negative value: a magnitude of 2^63 wraps to
    // itself and converts to the qint64 minimum.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

qint64 intValue(const boost::json::value *value)
{
    if (value != nullptr && value->is_int64())
        return value->get_int64();
    // Any other kind goes through its text, so "8080" and " 0x1F90 " both read as 8080, while
    // missing, unreadable or out-of-range values give 0.
    return readInteger(isMissing(value) ? QString() : textForm(*value)).value_or(0);
}

// Null or missing gives unknown, like any name we do not know.
PeerPlatform platformValue(const boost::json::value *value)
{
    if (isMissing(value))
        return PeerPlatform::unknown;
    const QString text = textForm(*value).toLower();
    if (text == u"macos" || text == u"mac" || text == u"darwin")
        return PeerPlatform::macos;
    if (text == u"windows" || text == u"win32")
        return PeerPlatform::windows;
    if (text == u"android")
        return PeerPlatform::android;
    return PeerPlatform::unknown;
}

std::optional<boost::json::object> parseObject(const QByteArray &payload)
{
    // Malformed UTF-8 becomes replacement characters instead of ending the reading.
    const std::string text = QString::fromUtf8(payload).toStdString();
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    if (error || !value.is_object())
        return std::nullopt;
    return std::move(value.get_object());
}

} // namespace

std::optional<NearbyPeer> Beacon::decode(const QByteArray &payload, const QHostAddress &sender,
                                         const QDateTime &now)
{
    const std::optional<boost::json::object> beacon = parseObject(payload);
    if (!beacon)
        return std::nullopt;
    const boost::json::value *tag = beacon->if_contains("protocol");
    // The tag alone is read strictly: it must be a JSON string equal to beaconTag, with no
    // trimming or case folding.
    if (tag == nullptr || !tag->is_string() || tag->get_string() != Protocol::beaconTag)
        return std::nullopt;
    NearbyPeer peer(stringValue(beacon->if_contains("id"), QStringLiteral("unknown")),
                    stringValue(beacon->if_contains("name"), QStringLiteral("Nearby desktop")),
                    platformValue(beacon->if_contains("platform")), sender,
                    intValue(beacon->if_contains("transferPort")), now);
    // A port that is missing, non-numeric or not positive ends up here as 0 or less, which leaves
    // no address to send to.
    if (peer.transferPort() <= 0)
        return std::nullopt;
    return peer;
}
