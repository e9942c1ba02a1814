#pragma once

#include "facilities/drop_target.h"

#include <QStringList>

// A drop area the test drives: a drag of files entering, leaving, and being released.
class FakeDropTarget : public DropTarget
{
    Q_OBJECT

public:
    using DropTarget::DropTarget;

    void enter() { emit dragEntered(); }
    void leave() { emit dragExited(); }
    void drop(const QList<DroppedItem> &items) { emit dropped(items); }
    // Items with paths and no bookmark data.
    void dropPaths(const QStringList &paths)
    {
        QList<DroppedItem> items;
        for (const QString &path : paths)
            items.append({path, {}});
        emit dropped(items);
    }
};
