/*
 * Each setter stores its value and emits changed(); the action methods only count or record their
 * calls, and sendFiles can be held or made to fail through public fields.
 */
#include "fake_home_source.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHostAddress>

void FakeHomeSource::setRunning(bool running, const QString &statusText)
{
    m_running = running;
    m_statusText = statusText;
    emit changed();
}

void FakeHomeSource::setDisplayName(const QString &name)
{
    m_displayName = name;
    emit changed();
}

void FakeHomeSource::setInboxPath(const QString &path)
{
    m_inboxPath = path;
    emit changed();
}

void FakeHomeSource::setTransferPort(qint64 port)
{
    m_transferPort = port;
    emit changed();
}

void FakeHomeSource::setPeers(const QList<NearbyPeer> &peers)
{
    m_peers = peers;
    emit changed();
}

void FakeHomeSource::setActivity(const QList<TransferRecord> &activity)
{
    m_activity = activity;
    emit changed();
}

QCoro::Task<> FakeHomeSource::toggle()
{
    ++toggles;
    co_return;
}

QCoro::Task<> FakeHomeSource::revealInbox()
{
    ++reveals;
    co_return;
}

QCoro::Task<> FakeHomeSource::sendFiles(NearbyPeer peer, QStringList paths)
{
    // onSend runs first, so if it throws the send is neither recorded nor counted as finished.
    if (onSend)
        onSend(paths);
    sends.append({std::move(peer), std::move(paths)});
    // Each held send waits for the next sendsReleased, and one release resumes every send waiting
    // at that moment.
    if (holdSends)
        co_await qCoro(this, &FakeHomeSource::sendsReleased);
    // sends.size() minus finishedSends is the number still held.
    ++finishedSends;
}

bool FakeHomeSource::cancelTransfer(const QString &id)
{
    // Every id is accepted and recorded, repeats included.
    cancels.append(id);
    return true;
}

void nextTurn()
{
    QCoreApplication::processEvents();
}

NearbyPeer testPeer(const QString &id, const QString &name, PeerPlatform platform)
{
    // An empty name falls back to the id; the fixed time keeps records equal from run to run.
    return NearbyPeer(id, name.isEmpty() ? id : name, platform, QHostAddress::LocalHost, 40000,
                      QDateTime::fromSecsSinceEpoch(1'700'000'000));
}

TransferRecord testRecord(const QString &id, const QString &fileName, TransferStatus status,
                          TransferDirection direction)
{
    return TransferRecord(id, fileName, QStringLiteral("studio"), direction, status,
                          QDateTime::fromSecsSinceEpoch(1'700'000'000));
}
