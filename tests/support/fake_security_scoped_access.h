#pragma once

#include "facilities/security_scoped_access.h"

#include <QSet>
#include <QStringList>

// Grants access to every bookmark except the refused ones and records each request as
// "start <bookmark>" or "stop <bookmark>". A bookmark in failing makes startAccess throw.
class FakeSecurityScopedAccess : public SecurityScopedAccess
{
public:
    QCoro::Task<bool> startAccess(QByteArray bookmark) override;
    QCoro::Task<> stopAccess(QByteArray bookmark) override;

    QSet<QByteArray> refused;
    QSet<QByteArray> failing;
    QStringList requests;
};
