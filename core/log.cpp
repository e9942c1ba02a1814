#include "log.h"

Q_LOGGING_CATEGORY(lcTovaro, "tovaro", QtInfoMsg)

void Log::line(const QString &text)
{
    qCInfo(lcTovaro).noquote() << QStringLiteral("Tovaro: ") + text;
}

void Log::warning(const QString &text)
{
    qCWarning(lcTovaro).noquote() << QStringLiteral("Tovaro: ") + text;
}

void Log::useBarePattern()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
}
