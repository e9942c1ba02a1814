#pragma once

#include "models/nearby_peer.h"
#include "models/transfer_record.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What the home screen reads from the service and asks of it. The screen goes through this
// rather than the service itself, so tests and screenshots can show any state without
// discovery or a receiver. changed() follows every change the service announces.
class HomeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool running() const = 0;
    virtual QString statusText() const = 0;
    virtual QString displayName() const = 0;
    virtual QString inboxPath() const = 0;
    virtual qint64 transferPort() const = 0;
    // Sorted as the service sorts them.
    virtual QList<NearbyPeer> peers() const = 0;
    // Newest first.
    virtual QList<TransferRecord> activity() const = 0;

    virtual QCoro::Task<> toggle() = 0;
    virtual QCoro::Task<> revealInbox() = 0;
    virtual QCoro::Task<> sendFiles(NearbyPeer peer, QStringList paths) = 0;
    // Stops the transfer under way with this entry id; false when none has it.
    virtual bool cancelTransfer(const QString &id) = 0;

signals:
    void changed();
};
