#pragma once

#include <QLoggingCategory>
#include <QString>

// The program's own log lines ("Tovaro: ..."), which scripts and users read. They go out at
// info level in a category of their own, so a system that switches debug output off does not
// silence them.
Q_DECLARE_LOGGING_CATEGORY(lcTovaro)

namespace Log {

// Writes "Tovaro: " and text as one line.
void line(const QString &text);
// The same at warning level, for failures nobody else will report.
void warning(const QString &text);

// Shows log lines as they are, without the category name Qt would put before them. Called
// once by each program; QT_MESSAGE_PATTERN still wins.
void useBarePattern();

} // namespace Log
