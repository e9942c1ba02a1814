#pragma once

#include "models/transfer_record.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QTimer>

// What tovaro-cli shows of the transfers of one direction as the service records them:
// - plain: one line per finished transfer on standard output (sent, received, failed);
// - terminal: the same lines, and above the prompt one progress bar per transfer under way on
//   standard error (name, bar, percent, speed, time left), redrawn in place at most 10 times a
//   second;
// - json: one JSON object per line on standard output for every event: started, progress (at
//   most once a second per transfer), done or failed.
class TransferReport : public QObject
{
public:
    enum class Style { plain, terminal, json };

    // json when asked for; else terminal when standard error is one; else plain.
    static Style styleFor(bool json);

    TransferReport(Style style, TransferDirection direction, QObject *parent = nullptr);
    ~TransferReport() override;

    // One entry as the service recorded it; entries of the other direction are ignored.
    void record(const TransferRecord &entry);

    qsizetype finished() const { return m_finished; }
    bool allSucceeded() const { return m_allSucceeded; }

private:
    void printOutcome(const TransferRecord &entry);
    void printJson(const QString &event, const TransferRecord &entry);
    void eraseBars();
    void drawBars();

    Style m_style;
    TransferDirection m_direction;
    QMap<QString, TransferRecord> m_active;    // by id
    QHash<QString, qint64> m_lastJsonProgress; // id: milliseconds of the clock
    QElapsedTimer m_clock;
    QTimer m_redraw;
    int m_drawnLines = 0;
    qsizetype m_finished = 0;
    bool m_allSucceeded = true;
};
