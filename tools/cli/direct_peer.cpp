/*
 * Turns a HOST:PORT text into a sendable peer by parsing it, resolving the host to one IPv4
 * address and asking that address's health path over plain HTTP. parseEndpoint and resolve each
 * return nothing on bad input, and reachReceiver turns each failed step into its own one-line
 * message. Only an answer that parses as JSON with a true "ok" and a non-empty "name" yields a
 * NearbyPeer.
 */
#include "direct_peer.h"

#include "protocol/protocol.h"

#include <QCoroNetworkReply>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

namespace {

// Used as the transfer timeout: a host that accepts the connection but sends nothing for 5 s ends
// as a network error.
constexpr int answerTimeoutMilliseconds = 5000;

struct Endpoint
{
    QString host;
    quint16 port = 0;
};

std::optional<Endpoint> parseEndpoint(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    QString host = text.left(colon);
    // "[::1]:80" becomes host "::1", which resolve then refuses because it is not IPv4.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return Endpoint{host, quint16(port)};
}

// The host's IPv4 address: receivers listen on IPv4 only.
std::optional<QHostAddress> resolve(const QString &host)
{
    // A literal address is used as it is, with no DNS lookup; a literal IPv6 address gives
    // nothing.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return literal.protocol() == QAbstractSocket::IPv4Protocol ? std::optional(literal)
                                                                   : std::nullopt;
    // QHostInfo::fromName blocks until the lookup ends, and the first IPv4 result wins.
    for (const QHostAddress &address : QHostInfo::fromName(host).addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::variant<NearbyPeer, QString>> reachReceiver(QString address)
{
    const auto endpoint = parseEndpoint(address);
    if (!endpoint) {
        co_return QStringLiteral("'%1' is not an address: give HOST:PORT, e.g. 192.168.1.20:52011")
            .arg(address);
    }
    const auto ip = resolve(endpoint->host);
    if (!ip)
        co_return QStringLiteral("no IPv4 address for '%1'").arg(endpoint->host);

    // The reply is declared after the manager, so it is destroyed before the manager.
    QNetworkAccessManager manager;
    // A receiver on the LAN is reached directly, whatever proxy the environment names.
    manager.setProxy(QNetworkProxy::NoProxy);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ip->toString());
    url.setPort(endpoint->port);
    url.setPath(QLatin1String(Protocol::healthPath));
    QNetworkRequest request(url);
    request.setTransferTimeout(answerTimeoutMilliseconds);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    co_await reply.get();
    // Built from the resolved IP and not from the text given, so errors and the peer show the
    // address actually reached.
    const QString where = QStringLiteral("%1:%2").arg(ip->toString()).arg(endpoint->port);
    if (reply->error() != QNetworkReply::NoError)
        co_return QStringLiteral("no Tovaro receiver at %1: %2").arg(where, reply->errorString());
    // Reads at most 64 KiB; text that is not a JSON object gives an empty object and fails the
    // check below.
    const QJsonObject health = QJsonDocument::fromJson(reply->read(64 * 1024)).object();
    const QString name = health.value(QStringLiteral("name")).toString();
    if (!health.value(QStringLiteral("ok")).toBool() || name.isEmpty())
        co_return QStringLiteral("no Tovaro receiver at %1: its answer is not Tovaro's").arg(where);
    // Only the name comes from the answer; the platform stays unknown and the current time is
    // recorded.
    co_return NearbyPeer(where, name, PeerPlatform::unknown, *ip, endpoint->port,
                         QDateTime::currentDateTime());
}
