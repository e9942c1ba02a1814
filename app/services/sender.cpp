#include "services/nearby_transfer_service.h"

QCoro::Task<> NearbyTransferService::sendFiles(NearbyPeer peer, QStringList paths)
{
    Q_UNUSED(peer);
    Q_UNUSED(paths);
    co_return;
}
