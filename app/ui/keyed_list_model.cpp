#include "ui/keyed_list_model.h"

QList<KeyedListModel::Placement> KeyedListModel::planPlacements(const QList<qsizetype> &targetOfRow,
                                                                qsizetype nextSize)
{
    QList<Placement> placements(nextSize, Placement::insert);
    for (const qsizetype target : targetOfRow)
        placements[target] = Placement::move;

    // Patience sorting: tails[k] is the row ending the best increasing run of length k + 1
    // found so far, and before[row] the row preceding it in its run.
    QList<qsizetype> tails;
    QList<qsizetype> before(targetOfRow.size(), -1);
    for (qsizetype row = 0; row < targetOfRow.size(); ++row) {
        const auto longer = std::lower_bound(
            tails.begin(), tails.end(), targetOfRow[row],
            [&](qsizetype tail, qsizetype target) { return targetOfRow[tail] < target; });
        if (longer != tails.begin())
            before[row] = *(longer - 1);
        if (longer == tails.end())
            tails.append(row);
        else
            *longer = row;
    }
    for (qsizetype row = tails.isEmpty() ? -1 : tails.last(); row >= 0; row = before[row])
        placements[targetOfRow[row]] = Placement::stay;
    return placements;
}
