#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// One item released over the window. The path is empty when the platform could not give
// one; the bookmark is empty unless the platform hands out security-scoped access data.
struct DroppedItem
{
    QString path;
    QByteArray bookmark;

    bool operator==(const DroppedItem &other) const = default;
};

// The main window as a drop area for files. Implementations emit; the home screen listens.
// Only drags that carry files are reported.
class DropTarget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DropTarget() override = default;

signals:
    void dragEntered();
    void dragExited();
    void dropped(const QList<DroppedItem> &items);
};
