#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

// A list model whose rows are records with a stable id. A new list is applied as row
// removals, moves, insertions and changes, so views keep the items of rows that stay: a burst
// of beacons updates tiles in place instead of recreating them all.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    template<typename Row, typename IdOf>
    void applyRows(QList<Row> &rows, const QList<Row> &next, IdOf idOf)
    {
        removeMissing(rows, next, idOf);
        for (qsizetype i = 0; i < next.size(); ++i) {
            const auto id = idOf(next[i]);
            qsizetype found = i;
            while (found < rows.size() && idOf(rows[found]) != id)
                ++found;
            if (found == rows.size()) {
                beginInsertRows({}, int(i), int(i));
                rows.insert(i, next[i]);
                endInsertRows();
                continue;
            }
            if (found != i) {
                beginMoveRows({}, int(found), int(found), {}, int(i));
                rows.move(found, i);
                endMoveRows();
            }
            if (!(rows[i] == next[i])) {
                rows[i] = next[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
    }

private:
    template<typename Row, typename IdOf>
    void removeMissing(QList<Row> &rows, const QList<Row> &next, IdOf idOf)
    {
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const auto id = idOf(rows[i]);
            const bool kept = std::any_of(next.begin(), next.end(),
                                          [&](const Row &row) { return idOf(row) == id; });
            if (kept)
                continue;
            beginRemoveRows({}, int(i), int(i));
            rows.removeAt(i);
            endRemoveRows();
        }
    }
};
