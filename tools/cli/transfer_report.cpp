/*
 * Turns the service's transfer records of one direction into output. record keeps transfers under
 * way in m_active by id; a finished one is removed, counted, folded into m_allSucceeded and
 * printed. In terminal style the bars on standard error are erased before each outcome line and
 * drawn again after it, so finished lines scroll above the bars. The single-shot redraw timer
 * merges progress: the first record starts it, later ones while it runs add nothing, and one
 * repaint follows 100 ms later. JSON style throttles progress per id with m_lastJsonProgress
 * against m_clock.
 */
#include "transfer_report.h"

#include "log.h"
#include "models/transfer_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int redrawMilliseconds = 100;
constexpr qint64 jsonProgressMilliseconds = 1000;
constexpr int barWidth = 24;

void write(std::FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

// With total 1000 and 250 transferred, fraction is 0.25, 6 of 24 cells fill and " 25%" is shown.
// An unknown total gives an empty bar and the size so far instead. The name is cut or padded to 30
// characters.
QString barLine(const TransferRecord &entry)
{
    const qint64 total = entry.bytes().value_or(0);
    // Capped at 1.0, so more bytes than the total never overfill the bar.
    const double fraction = total > 0 ? std::min(1.0, double(entry.transferred()) / total) : 0;
    const int filled = int(fraction * barWidth);
    QString line = Log::printable(entry.fileName()).left(30).leftJustified(30) +
                   QStringLiteral(" [") + QString(filled, u'#') + QString(barWidth - filled, u'-') +
                   QStringLiteral("] ");
    line += total > 0 ? QStringLiteral("%1%").arg(int(fraction * 100), 3)
                      : TransferText::size(entry.transferred());
    if (entry.bytesPerSecond() > 0) {
        line += QStringLiteral("  ") + TransferText::speed(entry.bytesPerSecond());
        if (total > 0)
            line += QStringLiteral("  ") +
                    TransferText::timeLeft(total - entry.transferred(), entry.bytesPerSecond());
    }
    return line;
}

} // namespace

TransferReport::Style TransferReport::styleFor(bool json)
{
    if (json)
        return Style::json;
    // Tests standard error because the bars go there; standard output may still be a pipe.
    return ::isatty(STDERR_FILENO) ? Style::terminal : Style::plain;
}

TransferReport::TransferReport(Style style, TransferDirection direction, QObject *parent)
    : QObject(parent), m_style(style), m_direction(direction)
{
    m_clock.start();
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(redrawMilliseconds);
    // Each repaint erases and redraws every bar from the current m_active.
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        eraseBars();
        drawBars();
    });
}

TransferReport::~TransferReport()
{
    // Leaves no bars behind once the report goes away.
    eraseBars();
}

void TransferReport::record(const TransferRecord &entry)
{
    // A folder's files are reported one by one; its own entry adds nothing.
    if (entry.direction() != m_direction || entry.isFolder())
        return;
    if (entry.isActive()) {
        // The first active record of an id starts it; later ones are progress.
        const bool started = !m_active.contains(entry.id());
        m_active.insert(entry.id(), entry);
        if (m_style == Style::json) {
            const qint64 now = m_clock.elapsed();
            if (started) {
                printJson(QStringLiteral("started"), entry);
                m_lastJsonProgress.insert(entry.id(), now);
            } else if (now - m_lastJsonProgress.value(entry.id()) >= jsonProgressMilliseconds) {
                printJson(QStringLiteral("progress"), entry);
                m_lastJsonProgress.insert(entry.id(), now);
            }
        } else if (m_style == Style::terminal && !m_redraw.isActive()) {
            m_redraw.start();
        }
        return;
    }
    m_active.remove(entry.id());
    m_lastJsonProgress.remove(entry.id());
    ++m_finished;
    // Every status other than sent or received counts as a failure.
    const bool succeeded =
        entry.status() == TransferStatus::sent || entry.status() == TransferStatus::received;
    // Once false, it stays false for the rest of the report.
    m_allSucceeded = m_allSucceeded && succeeded;
    if (m_style == Style::json) {
        printJson(succeeded ? QStringLiteral("done") : QStringLiteral("failed"), entry);
        return;
    }
    eraseBars();
    printOutcome(entry);
    drawBars();
}

void TransferReport::printOutcome(const TransferRecord &entry)
{
    const QString name = Log::printable(entry.fileName());
    const QString peer = Log::printable(entry.peerName());
    QString line;
    switch (entry.status()) {
    case TransferStatus::sent:
        line = QStringLiteral("sent %1 (%2 bytes) to %3")
                   .arg(name)
                   .arg(entry.bytes().value_or(0))
                   .arg(peer);
        break;
    case TransferStatus::received:
        line = QStringLiteral("received %1 (%2 bytes) from %3")
                   .arg(name)
                   .arg(entry.bytes().value_or(0))
                   .arg(peer);
        break;
    // An outgoing failure leaves the peer out of its line.
    default:
        line = m_direction == TransferDirection::outgoing
                   ? QStringLiteral("failed %1: %2")
                         .arg(name, Log::printable(entry.message().value_or(QString())))
                   : QStringLiteral("failed %1 from %2: %3")
                         .arg(name, peer, Log::printable(entry.message().value_or(QString())));
        break;
    }
    write(stdout, line + QLatin1Char('\n'));
}

void TransferReport::printJson(const QString &event, const TransferRecord &entry)
{
    QJsonObject json{
        {QStringLiteral("event"), event},
        {QStringLiteral("id"), entry.id()},
        {QStringLiteral("direction"), m_direction == TransferDirection::outgoing
                                          ? QStringLiteral("outgoing")
                                          : QStringLiteral("incoming")},
        {QStringLiteral("file"), entry.fileName()},
        {QStringLiteral("peer"), entry.peerName()},
        {QStringLiteral("bytes"), entry.transferred()},
        {QStringLiteral("total"),
         entry.bytes() ? QJsonValue(double(*entry.bytes())) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("bytesPerSecond"), entry.bytesPerSecond()},
    };
    // Only a failed event carries the message.
    if (event == u"failed")
        json.insert(QStringLiteral("message"), entry.message().value_or(QString()));
    write(stdout, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) +
                      QLatin1Char('\n'));
}

void TransferReport::eraseBars()
{
    if (m_drawnLines == 0)
        return;
    // Up to the first bar, then clear everything below it.
    write(stderr, QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_drawnLines));
    m_drawnLines = 0;
}

void TransferReport::drawBars()
{
    if (m_style != Style::terminal)
        return;
    QString text;
    for (const TransferRecord &entry : std::as_const(m_active))
        text += barLine(entry) + QLatin1Char('\n');
    // Zero when nothing is under way, so the next erase does nothing.
    m_drawnLines = int(m_active.size());
    if (!text.isEmpty())
        write(stderr, text);
}
