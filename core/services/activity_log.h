#pragma once

#include "models/transfer_record.h"

#include <QList>

// The recent transfers, newest first. The list shows recent transfers only: older entries
// fall off its end.
class ActivityLog
{
public:
    static constexpr qsizetype limit = 30;

    void add(const TransferRecord &record);
    // Puts record in the place of the entry with its id, or adds it when that one is gone.
    void replace(const TransferRecord &record);
    const QList<TransferRecord> &records() const { return m_records; }
    // The entry with this id, while it is on the list.
    const TransferRecord *find(const QString &id) const;

private:
    QList<TransferRecord> m_records;
};
