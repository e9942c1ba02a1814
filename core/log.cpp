/*
 * Writes the program's lines through one logging category with a fixed prefix, and rewrites
 * peer-chosen text so invisible or line-breaking code points appear as escapes.
 */
#include "log.h"

// Info and above are enabled by default, so qCInfo output appears unless logging rules turn it
// off.
Q_LOGGING_CATEGORY(lcTovaro, "tovaro", QtInfoMsg)

void Log::line(const QString &text)
{
    qCInfo(lcTovaro).noquote() << QStringLiteral("Tovaro: ") + text;
}

void Log::warning(const QString &text)
{
    qCWarning(lcTovaro).noquote() << QStringLiteral("Tovaro: ") + text;
}

namespace {

bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 || c == 0x200e ||
           c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString escape(char32_t c)
{
    switch (c) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString Log::printable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // Works on code points, so a surrogate pair is tested as one character, and fromUcs4 turns it
    // back into a pair.
    for (const char32_t c : text.toUcs4()) {
        if (needsEscape(c))
            result += escape(c);
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

void Log::useBarePattern()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
}
