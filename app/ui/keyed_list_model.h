#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <algorithm>
#include <type_traits>

// A list model whose rows are records with a stable id. A new list is applied as row
// removals, moves, insertions and changes, so views keep the items of rows that stay: a burst
// of beacons updates tiles in place instead of recreating them all.
//
// Applying a list costs time linear in its length plus the distance rows travel: ids are
// looked up by hash, and only rows outside the longest run that kept its order are moved, so
// a peer whose new name sorts it to the end is one move, not one per peer it passed. A row
// whose shown fields are the same is replaced without a dataChanged: a beacon that only
// refreshes when a peer was last heard changes nothing on screen.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // idOf(row) gives a row's id; sameOnScreen(a, b) tells whether a row shows the same.
    template<typename Row, typename IdOf, typename SameOnScreen>
    void applyRows(QList<Row> &rows, const QList<Row> &next, IdOf idOf, SameOnScreen sameOnScreen)
    {
        if (applySameIds(rows, next, idOf, sameOnScreen))
            return;
        using Id = std::decay_t<decltype(idOf(next.front()))>;
        QHash<Id, qsizetype> target;
        target.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            target.insert(idOf(next[i]), i);

        QList<qsizetype> targetOfRow;
        targetOfRow.reserve(rows.size());
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const auto found = target.constFind(idOf(rows[i]));
            if (found != target.cend()) {
                targetOfRow.append(*found);
                continue;
            }
            beginRemoveRows({}, int(i), int(i));
            rows.removeAt(i);
            endRemoveRows();
        }
        std::reverse(targetOfRow.begin(), targetOfRow.end());

        const QList<Placement> placements = planPlacements(targetOfRow, next.size());
        qsizetype cursor = 0; // where next[i] belongs: right after next[i - 1]
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (placements[i] == Placement::insert) {
                beginInsertRows({}, int(cursor), int(cursor));
                rows.insert(cursor, next[i]);
                endInsertRows();
                ++cursor;
                continue;
            }
            const auto id = idOf(next[i]);
            const qsizetype at =
                nearest(rows, cursor, [&](const Row &row) { return idOf(row) == id; });
            qsizetype placed = at;
            if (placements[i] == Placement::move && at != cursor) {
                // Qt counts the destination in the list before the move; QList after it.
                placed = at < cursor ? cursor - 1 : cursor;
                beginMoveRows({}, int(at), int(at), {}, int(cursor));
                rows.move(at, placed);
                endMoveRows();
            }
            cursor = placed + 1;
            const bool shownChanged = !sameOnScreen(rows[placed], next[i]);
            rows[placed] = next[i];
            if (shownChanged)
                emit dataChanged(index(int(placed)), index(int(placed)));
        }
    }

private:
    // The usual case under a stream of beacons: the same ids in the same order. Takes the new
    // list whole (shared, not copied) and announces the rows that show something else. False,
    // changing nothing, when the ids differ.
    template<typename Row, typename IdOf, typename SameOnScreen>
    bool applySameIds(QList<Row> &rows, const QList<Row> &next, IdOf idOf,
                      SameOnScreen sameOnScreen)
    {
        if (rows.size() != next.size())
            return false;
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(idOf(rows[i]) == idOf(next[i])))
                return false;
            if (!sameOnScreen(rows[i], next[i]))
                changed.append(i);
        }
        rows = next;
        for (const qsizetype i : std::as_const(changed))
            emit dataChanged(index(int(i)), index(int(i)));
        return true;
    }

    enum class Placement { insert, stay, move };

    // What becomes of each entry of the new list, given the new index of each kept row in
    // its present order: the longest increasing run of those indices stays, the rest move.
    static QList<Placement> planPlacements(const QList<qsizetype> &targetOfRow, qsizetype nextSize);

    // The index of the row matching the predicate nearest to from, searched on both sides:
    // rows still to be placed lie just behind or ahead of where the walk is.
    template<typename Row, typename Matches>
    static qsizetype nearest(const QList<Row> &rows, qsizetype from, Matches matches)
    {
        for (qsizetype distance = 0; distance <= rows.size(); ++distance) {
            if (from + distance < rows.size() && matches(rows[from + distance]))
                return from + distance;
            if (distance > 0 && from - distance >= 0 && matches(rows[from - distance]))
                return from - distance;
        }
        Q_UNREACHABLE();
        return from;
    }
};
