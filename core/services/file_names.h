#pragma once

// How a received file's header values become a name in the inbox. Kept apart from the
// receiver so the rules can be checked on their own: they face whatever a peer sends.

#include <QDateTime>
#include <QString>

namespace FileNames {

// The longest name, in UTF-8 bytes, that the usual file systems store in one component.
inline constexpr qsizetype maxNameBytes = 255;

// The name to store a file under: trimmed, the nine characters that are path separators or
// special elsewhere replaced by "_", and NUL too, which no file system stores. A name that is
// empty, "." or ".." after that becomes "Tovaro-" and the milliseconds of now.
QString safeFileName(const QString &name, const QDateTime &now);

// The n-th candidate for a safe name: the name itself for 0, then "stem (n)ext". Too long a
// candidate loses the end of its stem, never its extension, so it still fits one component.
// A folder has no extension: its number goes at the end ("photos.2024 (1)").
enum class Kind { file, folder };
QString candidateName(const QString &safeName, int n, Kind kind = Kind::file);

} // namespace FileNames
