#pragma once

#include "models/transfer_record.h"
#include "ui/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

// The newest transfers, at most five, newest first; one row per record id, so a status change
// updates its row in place, and progress moves a row's bar without recreating the row.
class ActivityListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen's state.")

public:
    static constexpr qsizetype shownRecords = 5;

    enum Role {
        RecordIdRole = Qt::UserRole + 1,
        FileNameRole,
        DirectionRole,
        StatusRole,
        ActiveRole,
        StatusTextRole,
        ProgressRole,
        MessageRole,
    };

    using KeyedListModel::KeyedListModel;

    // Keeps the first five of the newest-first activity list.
    void setActivity(const QList<TransferRecord> &activity);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TransferRecord> m_records;
};
