#pragma once

#include <QByteArray>
#include <QCoroTask>

// Opens and closes access to a resource named by a dropped item's bookmark data. On
// platforms without a sandbox nothing is ever granted, and nothing needs to be.
class SecurityScopedAccess
{
public:
    virtual ~SecurityScopedAccess() = default;
    // Whether access was granted; throws when the platform fails to answer.
    virtual QCoro::Task<bool> startAccess(QByteArray bookmark) = 0;
    virtual QCoro::Task<> stopAccess(QByteArray bookmark) = 0;
};
