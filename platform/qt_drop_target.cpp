/*
 * Filters the drag-and-drop events of one window and claims a drag only while it carries at least
 * one local file. DragEnter starts a drag and sets m_dragging; move, leave and drop events count
 * only after that, and a drop emits the dropped URLs as items. Events that return false reach the
 * window as usual.
 */
#include "qt_drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

bool carriesLocalFiles(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

QList<DroppedItem> itemsOf(const QMimeData *data)
{
    QList<DroppedItem> items;
    for (const QUrl &url : data->urls())
        items.append({url.isLocalFile() ? url.toLocalFile() : QString(), {}});
    return items;
}

} // namespace

QtDropTarget::QtDropTarget(QWindow *window, QObject *parent) : DropTarget(parent), m_window(window)
{
    m_window->installEventFilter(this);
}

QtDropTarget::~QtDropTarget()
{
    // The window may be gone already, in which case the QPointer is null.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool QtDropTarget::acceptFiles(QDropEvent *event)
{
    if (!carriesLocalFiles(event->mimeData()))
        return false;
    event->acceptProposedAction();
    return true;
}

bool QtDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        if (!acceptFiles(static_cast<QDropEvent *>(event)))
            return false;
        m_dragging = true;
        emit dragEntered();
        return true;
    case QEvent::DragMove:
        return m_dragging && acceptFiles(static_cast<QDropEvent *>(event));
    case QEvent::DragLeave:
        if (!m_dragging)
            return false;
        m_dragging = false;
        emit dragExited();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!m_dragging || !acceptFiles(drop))
            return false;
        m_dragging = false;
        emit dropped(itemsOf(drop->mimeData()));
        return true;
    }
    default:
        return false;
    }
}
