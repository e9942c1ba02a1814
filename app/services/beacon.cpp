#include "services/beacon.h"

#include <boost/json.hpp>

#include <QStringList>

QHostAddress Beacon::multicastAddress()
{
    return QHostAddress(QStringLiteral("239.72.78.70"));
}

QHostAddress Beacon::broadcastAddress()
{
    return QHostAddress(QStringLiteral("255.255.255.255"));
}

QList<QHostAddress> Beacon::buildTargets(const QList<QHostAddress> &interfaceAddresses)
{
    QStringList texts{multicastAddress().toString(), broadcastAddress().toString()};
    for (const QHostAddress &address : interfaceAddresses) {
        const QString text = address.toString();
        QStringList parts = text.split(QLatin1Char('.'));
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
        {"protocol", protocol}, {"id", deviceId.toStdString()}, {"name", displayName.toStdString()},
        {"platform", ownPlatform()},  {"transferPort", transferPort}, {"wifi", true},
        {"bluetooth", false},
    };
    const std::string text = boost::json::serialize(beacon);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
