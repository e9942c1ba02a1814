#pragma once

#include "models/transfer_record.h"

#include <QString>

#include <optional>

// The words and figures a transfer row shows. Sizes are decimal (1 kB = 1000 bytes), as file
// managers show them, so a size reads the same here and in the inbox's folder.
namespace TransferText {

// "512 B", "12.3 MB", "1.0 GB": one decimal from kB on.
QString size(qint64 bytes);
// "4.8 MB/s" below ten of a unit, "48 MB/s" from there on: the last digit of a moving
// figure is noise.
QString speed(double bytesPerSecond);
// "45 s left", "3 min left", "2 h 5 min left"; counted up, so "0 s" never shows while
// something is still to come.
QString timeLeft(qint64 bytesLeft, double bytesPerSecond);

// An active transfer: "12.3 MB of 50.0 MB · 48 MB/s · 2 s left"; without a total
// "12.3 MB · 48 MB/s"; no speed or time left before a speed is known.
QString progress(const TransferRecord &record);
// What the row shows at its right: the progress of an active transfer, else its status,
// with the size of a finished one ("Sent · 50.0 MB"). A folder says its files first:
// "12 of 340 files · 12.3 MB of 50.0 MB · ...", "Sent · 340 files · 50.0 MB"; one coming in,
// whose total the receiver never knows, the files it holds so far: "12 files · 12.3 MB · ...",
// "Received · 12 files · 40.1 MB".
QString status(const TransferRecord &record);
// "12 of 340 files", "1 of 1 file".
QString files(int done, int total);
// The message of a folder some of whose files failed: "2 of 340 files failed: " and the
// first file's reason.
QString folderFailure(int failed, int total, const QString &firstReason);
// The same for a folder coming in, of which only the files that came are known: "2 files
// failed: " and the first file's reason.
QString incomingFolderFailure(int failed, const QString &firstReason);
// Done of the total, 0 to 1 in steps of a thousandth (finer steps move no pixel of a bar);
// nothing while the total is unknown.
std::optional<double> fraction(const TransferRecord &record);

} // namespace TransferText
