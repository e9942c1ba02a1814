#pragma once

// Internal to http/: a listening TCP socket that hands each accepted connection over as a
// descriptor. HttpServer uses it instead of QTcpServer, which keeps only the first error of
// its listening socket's life: once the process is out of descriptors it either stops
// accepting for good or, when that error was not the first, spins on the listening socket
// without a word. This one stops watching the socket when an accept fails for want of
// resources, and watches it again after a delay that doubles while the failures last.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTimer;

class TcpListener : public QObject
{
public:
    // Owns the descriptor from then on.
    using ConnectionHandler = std::function<void(int descriptor, const QHostAddress &peer)>;
    using FailureHandler =
        std::function<void(const QString &error, std::chrono::milliseconds retry)>;

    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    void onConnection(ConnectionHandler handler) { m_onConnection = std::move(handler); }
    void onFailure(FailureHandler handler) { m_onFailure = std::move(handler); }
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last);

    bool listen(const QHostAddress &address, quint16 port);
    void close();
    quint16 port() const { return m_port; }
    QString errorString() const { return m_errorString; }

private:
    void acceptPending();
    bool fail(const QString &step);

    int m_descriptor = -1;
    quint16 m_port = 0;
    QString m_errorString;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry;
    std::chrono::milliseconds m_firstDelay{100};
    std::chrono::milliseconds m_lastDelay{1000};
    std::chrono::milliseconds m_delay = m_firstDelay;
    ConnectionHandler m_onConnection;
    FailureHandler m_onFailure;
};
