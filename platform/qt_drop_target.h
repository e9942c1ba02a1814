#pragma once

#include "facilities/drop_target.h"

#include <QPointer>
#include <QWindow>

class QDropEvent;

// Watches the drag-and-drop events that reach a window, ahead of its own handling. A drag is
// taken only when it carries local files; others pass on untouched.
class QtDropTarget : public DropTarget
{
    Q_OBJECT

public:
    explicit QtDropTarget(QWindow *window, QObject *parent = nullptr);
    ~QtDropTarget() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool acceptFiles(QDropEvent *event);

    QPointer<QWindow> m_window;
    bool m_dragging = false;
};
