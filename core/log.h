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

// Text a peer chose (a name, a message) as it may be printed on a terminal or in a log line:
// control characters, line and paragraph separators and the marks that reorder text come out
// as escapes ("\n", "\x1b", "\u{202e}"), so such text can neither rewrite a terminal nor
// forge a line of its own. Everything else is left as it is.
QString printable(const QString &text);

// Shows log lines as they are, without the category name Qt would put before them. Called
// once by each program; QT_MESSAGE_PATTERN still wins.
void useBarePattern();

} // namespace Log
