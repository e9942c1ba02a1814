#pragma once

#include "http/http_server.h"
#include "models/nearby_peer.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

// A peer's receiver on 127.0.0.1 that records every request whole and answers from a queue
// of prepared answers, then with 200 {"ok":true}.
class FakeReceiver
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
        std::optional<QByteArray> header(QByteArrayView name) const;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    FakeReceiver();

    quint16 port() const { return m_server.serverPort(); }
    // A peer record that points at this receiver.
    NearbyPeer peer(const QString &name = QStringLiteral("Receiver")) const;
    void queueAnswer(int status, QByteArray body = {}) { m_answers.append({status, body}); }
    // Runs once, when the first piece of the next body has arrived.
    void onFirstPiece(std::function<void()> action) { m_firstPiece = std::move(action); }

    QList<Request> requests;

private:
    QCoro::Task<> handle(HttpRequest &request);

    HttpServer m_server;
    QList<std::pair<int, QByteArray>> m_answers;
    std::function<void()> m_firstPiece;
};
