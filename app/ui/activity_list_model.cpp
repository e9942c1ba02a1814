/*
 * Feeds the home screen's list of recent transfers. setActivity trims the activity to its first
 * five records and hands them to KeyedListModel::applyRows, keyed by record id. An equality test
 * decides whether an existing row needs refreshing. data maps each role to a record field or to
 * text derived through TransferText, with direction and status given as fixed lowercase keys for
 * QML to match on.
 */
#include "ui/activity_list_model.h"

#include "models/transfer_text.h"

namespace {

QString directionKey(TransferDirection direction)
{
    // Any direction other than incoming reads as outgoing.
    return direction == TransferDirection::incoming ? QStringLiteral("incoming")
                                                    : QStringLiteral("outgoing");
}

QString statusKey(TransferStatus status)
{
    // failed breaks out to the shared return below, so a value outside the listed cases also reads
    // as failed.
    switch (status) {
    case TransferStatus::sending:
        return QStringLiteral("sending");
    case TransferStatus::received:
        return QStringLiteral("received");
    case TransferStatus::sent:
        return QStringLiteral("sent");
    case TransferStatus::receiving:
        return QStringLiteral("receiving");
    case TransferStatus::failed:
        break;
    }
    return QStringLiteral("failed");
}

} // namespace

void ActivityListModel::setActivity(const QList<TransferRecord> &activity)
{
    // With fewer than five records all of them are kept; first(n) needs n no larger than the list
    // size, which min ensures.
    applyRows(
        m_records, activity.first(std::min(activity.size(), shownRecords)),
        [](const TransferRecord &record) { return record.id(); },
        [](const TransferRecord &a, const TransferRecord &b) {
            // Progress counts as shown only as far as the text and the bar show it, so a
            // speed that moves below the last digit leaves the row alone.
            return a.fileName() == b.fileName() && a.direction() == b.direction() &&
                   a.status() == b.status() && TransferText::status(a) == TransferText::status(b) &&
                   TransferText::fraction(a) == TransferText::fraction(b) &&
                   a.message() == b.message();
        });
}

int ActivityListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ActivityListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects rows outside the list, so m_records.at below only sees valid rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TransferRecord &record = m_records.at(index.row());
    switch (role) {
    case RecordIdRole:
        return record.id();
    case FileNameRole:
    // DisplayRole shares the file name, so a view without the custom roles still shows something
    // useful.
    case Qt::DisplayRole:
        return record.fileName();
    case DirectionRole:
        return directionKey(record.direction());
    case StatusRole:
        return statusKey(record.status());
    case ActiveRole:
        return record.isActive();
    case StatusTextRole:
        return TransferText::status(record);
    case ProgressRole:
        // -1: the total is unknown, so the bar shows no fill.
        return TransferText::fraction(record).value_or(-1.0);
    case MessageRole:
        // Only a failure explains itself; a finished transfer's message says nothing new.
        return record.status() == TransferStatus::failed ? record.message().value_or(QString())
                                                         : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const
{
    // These are the property names QML delegates use, so renaming one breaks the bindings that
    // read it.
    return {{RecordIdRole, "recordId"}, {FileNameRole, "fileName"}, {DirectionRole, "direction"},
            {StatusRole, "status"},     {ActiveRole, "active"},     {StatusTextRole, "statusText"},
            {ProgressRole, "progress"}, {MessageRole, "message"}};
}
