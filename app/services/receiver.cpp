#include "services/nearby_transfer_service.h"

#include "http/http_server.h"

#include <stdexcept>

QCoro::Task<> NearbyTransferService::openReceiver()
{
    auto server = std::make_unique<HttpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, 0)) {
        throw std::runtime_error("cannot open the receiver: " +
                                 server->errorString().toStdString());
    }
    server->setHandler([this](HttpRequest &request) { return handleTransferRequest(request); });
    m_receiverServer = std::move(server);
    log(QStringLiteral("receiver listening on %1").arg(m_receiverServer->serverPort()));
    co_return;
}

void NearbyTransferService::closeReceiver()
{
    // Out of the member first: a reception cut off here runs to its end inside close().
    if (auto server = std::move(m_receiverServer))
        server->close();
}

qint64 NearbyTransferService::transferPort() const
{
    return m_receiverServer ? m_receiverServer->serverPort() : 0;
}

QCoro::Task<> NearbyTransferService::handleTransferRequest(HttpRequest &request)
{
    co_await request.respond(404);
}
