/*
 * Keeps recent transfer records newest first, capped at limit: add puts one in front and cuts the
 * tail, replace updates by id in place or else adds, and find searches by id.
 */
#include "services/activity_log.h"

void ActivityLog::add(const TransferRecord &record)
{
    m_records.prepend(record);
    if (m_records.size() > limit)
        m_records.resize(limit);
}

void ActivityLog::replace(const TransferRecord &record)
{
    for (auto &entry : m_records) {
        if (entry.id() == record.id()) {
            entry = record;
            return;
        }
    }
    add(record);
}

const TransferRecord *ActivityLog::find(const QString &id) const
{
    for (const auto &entry : m_records) {
        if (entry.id() == id)
            return &entry;
    }
    return nullptr;
}
