#include "services/file_names.h"

#include <QByteArrayView>
#include <QUtf8StringView>

namespace {

// An extension longer than this is not one a user would recognise; it is cut like the stem.
constexpr qsizetype maxExtensionBytes = 32;

// Padded base64 in either alphabet, at most two "=" and only at the end.
bool isPaddedBase64(const QByteArray &value)
{
    if (value.isEmpty() || value.size() % 4 != 0)
        return false;
    const qsizetype padding = value.endsWith("==") ? 2 : value.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < value.size() - padding; ++i) {
        const char c = value[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '-' ||
                              c == '_';
        if (!alphabet)
            return false;
    }
    return true;
}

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

QString FileNames::decodeHeader(const std::optional<QByteArray> &value)
{
    if (!value || !isPaddedBase64(*value))
        return {};
    QByteArray standard = *value;
    standard.replace('-', '+').replace('_', '/');
    const auto decoded =
        QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !QUtf8StringView(*decoded).isValidUtf8())
        return {};
    return QString::fromUtf8(*decoded);
}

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

QString FileNames::candidateName(const QString &safeName, int n)
{
    const qsizetype dot = safeName.lastIndexOf(u'.');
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
