/*
 * Formats transfer rows. Sizes and speeds share one scaler over decimal units. status picks
 * between progress text for an active record and a label for a finished one, adding file counts
 * where fileCount is set. fraction gives a bar position. Negative byte counts and speeds are
 * raised to zero before formatting.
 */
#include "models/transfer_text.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString separator = QStringLiteral(" · ");

// A value in the largest decimal unit that keeps it under 1000 once rounded to the shown
// precision, so 999,950 bytes read "1.0 MB", not "1000.0 kB".
QString scaled(double value, const QString &suffix, bool wholeFromTen)
{
    static const std::array<QString, 5> units{QStringLiteral("B"), QStringLiteral("kB"),
                                              QStringLiteral("MB"), QStringLiteral("GB"),
                                              QStringLiteral("TB")};
    // Whole bytes are shown below 1000 after rounding, so 999.6 rounds to 1000 and moves on to kB.
    if (std::llround(value) < 1000)
        return QStringLiteral("%1 B%2").arg(std::llround(value)).arg(suffix);
    std::size_t unit = 0;
    int decimals = 1;
    // Divides by 1000 per step and stops at the first unit whose shown value stays below 1000. For
    // 999,950 bytes, 999.95 kB shows as 1000.0, so one more step gives 1.0 MB. TB is the last
    // unit, so larger values read as thousands of TB.
    while (unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
        // With wholeFromTen, a value that rounds to 10.0 or more drops its decimal: 9.96 MB/s
        // becomes "10 MB/s".
        decimals = wholeFromTen && std::round(value * 10) / 10 >= 10 ? 0 : 1;
        const double shown = std::round(value * std::pow(10, decimals)) / std::pow(10, decimals);
        if (shown < 1000)
            break;
    }
    return QStringLiteral("%1 %2%3").arg(value, 0, 'f', decimals).arg(units[unit], suffix);
}

QString statusLabel(TransferStatus status)
{
    switch (status) {
    case TransferStatus::sending:
        return QStringLiteral("Sending");
    case TransferStatus::receiving:
        return QStringLiteral("Receiving");
    case TransferStatus::received:
        return QStringLiteral("Received");
    case TransferStatus::sent:
        return QStringLiteral("Sent");
    case TransferStatus::failed:
        break;
    }
    return QStringLiteral("Failed");
}

QString fileWord(int count)
{
    return count == 1 ? QStringLiteral("file") : QStringLiteral("files");
}

QString countedFiles(int count)
{
    return QStringLiteral("%1 %2").arg(count).arg(fileWord(count));
}

} // namespace

namespace TransferText {

QString size(qint64 bytes)
{
    return scaled(double(std::max<qint64>(bytes, 0)), {}, false);
}

QString speed(double bytesPerSecond)
{
    return scaled(std::max(bytesPerSecond, 0.0), QStringLiteral("/s"), true);
}

QString timeLeft(qint64 bytesLeft, double bytesPerSecond)
{
    // Expects a positive speed, as progress ensures. Seconds and minutes are both rounded up: 61 s
    // gives (61+59)/60 = 2 min, and 3661 s gives 62 min, shown as "1 h 2 min left".
    const auto seconds = qint64(std::ceil(double(std::max<qint64>(bytesLeft, 0)) / bytesPerSecond));
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(seconds);
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min left").arg(minutes);
    return QStringLiteral("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString progress(const TransferRecord &record)
{
    QStringList parts;
    // A speed of zero means none has been measured yet, so speed and time left are left out.
    const bool knownSpeed = record.bytesPerSecond() > 0;
    if (record.bytes())
        parts << QStringLiteral("%1 of %2").arg(size(record.transferred()), size(*record.bytes()));
    else
        parts << size(record.transferred());
    if (knownSpeed)
        parts << speed(record.bytesPerSecond());
    if (knownSpeed && record.bytes())
        parts << timeLeft(*record.bytes() - record.transferred(), record.bytesPerSecond());
    return parts.join(separator);
}

QString status(const TransferRecord &record)
{
    const std::optional<int> &fileCount = record.fileCount();
    if (record.isActive() && fileCount) {
        const QString done = record.direction() == TransferDirection::incoming
                                 ? countedFiles(*fileCount)
                                 : files(record.filesSent() + record.filesFailed(), *fileCount);
        return done + separator + progress(record);
    }
    if (record.isActive())
        return progress(record);
    const QString label = statusLabel(record.status());
    // A failed record, or a finished one without bytes, shows the bare label.
    if (record.status() == TransferStatus::failed || !record.bytes())
        return label;
    if (fileCount)
        return label + separator + countedFiles(*fileCount) + separator + size(*record.bytes());
    return label + separator + size(*record.bytes());
}

QString files(int done, int total)
{
    return QStringLiteral("%1 of %2 %3").arg(done).arg(total).arg(fileWord(total));
}

QString folderFailure(int failed, int total, const QString &firstReason)
{
    return QStringLiteral("%1 failed: %2").arg(files(failed, total), firstReason);
}

QString incomingFolderFailure(int failed, const QString &firstReason)
{
    return QStringLiteral("%1 failed: %2").arg(countedFiles(failed), firstReason);
}

std::optional<double> fraction(const TransferRecord &record)
{
    if (!record.bytes())
        return std::nullopt;
    // A total of zero or less has no ratio: 0 while active and 1 once finished.
    if (*record.bytes() <= 0)
        return record.isActive() ? 0.0 : 1.0;
    const double done =
        std::clamp(double(record.transferred()) / double(*record.bytes()), 0.0, 1.0);
    // For example, 1,234 of 10,000 bytes gives 0.1234, rounded to 0.123.
    return std::round(done * 1000) / 1000;
}

} // namespace TransferText
