#include "platform_security_scoped_access.h"

// No sandbox here: dropped items never carry bookmark data, and files are reachable by path.
struct PlatformSecurityScopedAccess::Resources
{};

PlatformSecurityScopedAccess::PlatformSecurityScopedAccess() = default;
PlatformSecurityScopedAccess::~PlatformSecurityScopedAccess() = default;

QCoro::Task<bool> PlatformSecurityScopedAccess::startAccess(QByteArray)
{
    co_return false;
}

QCoro::Task<> PlatformSecurityScopedAccess::stopAccess(QByteArray)
{
    co_return;
}
