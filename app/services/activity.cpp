#include "services/nearby_transfer_service.h"

namespace {
// The list shows recent transfers only; older entries fall off its end.
constexpr qsizetype activityLimit = 30;
} // namespace

void NearbyTransferService::addActivity(const TransferRecord &record)
{
    m_activity.prepend(record);
    if (m_activity.size() > activityLimit)
        m_activity.resize(activityLimit);
    notify();
}

void NearbyTransferService::replaceActivity(const TransferRecord &record)
{
    for (auto &entry : m_activity) {
        if (entry.id() == record.id()) {
            entry = record;
            notify();
            return;
        }
    }
    addActivity(record);
}
