/*
 * Runs a local HTTP server whose handler copies each request's method, path, chosen headers and
 * whole body into requests, then replies from the answer queue.
 */
#include "support/fake_receiver.h"

std::optional<QByteArray> FakeReceiver::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        // Names match regardless of case; when a name repeats, the first recorded value wins.
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

FakeReceiver::FakeReceiver()
{
    m_server.setHandler([this](HttpRequest &request) { return handle(request); });
    // Port 0 picks a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

NearbyPeer FakeReceiver::peer(const QString &name) const
{
    return NearbyPeer(QStringLiteral("receiver-id"), name, PeerPlatform::unknown,
                      QHostAddress::LocalHost, port(), QDateTime::currentDateTime());
}

QCoro::Task<> FakeReceiver::handle(HttpRequest &request)
{
    Request recorded{request.method(), request.path(), {}, {}};
    // Only these headers are kept, one entry per value received, in this order.
    for (const QByteArray name :
         {"content-length", "content-type", "x-tovaro-file-name", "x-tovaro-sender",
          "x-tovaro-relative-path", "x-tovaro-folder-id", "transfer-encoding"}) {
        for (const auto &value : request.headerValues(name))
            recorded.headers.append({name, value});
    }
    while (const auto piece = co_await request.readBodyPiece()) {
        // std::exchange empties the action before it runs, so it fires on one piece at most,
        // across all later requests.
        if (auto action = std::exchange(m_firstPiece, {}))
            action();
        recorded.body += *piece;
    }
    // A request is recorded only once its body has been read to the end.
    requests.append(recorded);
    const auto [status, body] =
        m_answers.isEmpty() ? std::pair{200, QByteArray(R"({"ok":true})")} : m_answers.takeFirst();
    co_await request.respond(status, {}, body);
}
