#include "services/file_names.h"

#include <QByteArrayView>

namespace {

// An extension longer than this is not one a user would recognise; it is cut like the stem.
constexpr qsizetype maxExtensionBytes = 32;

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The longest start of text whose UTF-8 form fits in bytes, never splitting a character.
QString fittingStart(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype next =
            text.at(end).isHighSurrogate() && end + 1 < text.size() ? end + 2 : end + 1;
        const qsizetype size = utf8Size(QStringView(text).sliced(end, next - end));
        if (used + size > bytes)
            break;
        used += size;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString FileNames::safeFileName(const QString &name, const QDateTime &now)
{
    QString safe = name.trimmed();
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        safe.replace(c, u'_');
    safe.replace(QChar(u'\0'), u'_');
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        return QStringLiteral("Tovaro-%1").arg(now.toMSecsSinceEpoch());
    return safe;
}

QString FileNames::candidateName(const QString &safeName, int n, Kind kind)
{
    const qsizetype dot = kind == Kind::file ? safeName.lastIndexOf(u'.') : -1;
    qsizetype split = dot > 0 ? dot : safeName.size();
    if (utf8Size(QStringView(safeName).sliced(split)) > maxExtensionBytes)
        split = safeName.size();
    const QString stem = safeName.left(split);
    const QString extension = safeName.mid(split);
    const QString number = n == 0 ? QString() : QStringLiteral(" (%1)").arg(n);
    const QString candidate = stem + number + extension;
    if (utf8Size(candidate) <= maxNameBytes)
        return candidate;
    const qsizetype room = maxNameBytes - utf8Size(number) - utf8Size(extension);
    QString shortened = fittingStart(stem, room);
    // Measured piece by piece, a stray surrogate can count differently than in the whole.
    while (!shortened.isEmpty() && utf8Size(shortened + number + extension) > maxNameBytes)
        shortened.chop(1);
    return shortened + number + extension;
}
