#pragma once

#include "facilities/security_scoped_access.h"

#include <memory>

// Security-scoped access for the platform the program is built for. Its source file is
// picked by the build: where there is no sandbox, nothing is granted.
class PlatformSecurityScopedAccess : public SecurityScopedAccess
{
public:
    PlatformSecurityScopedAccess();
    ~PlatformSecurityScopedAccess() override;

    QCoro::Task<bool> startAccess(QByteArray bookmark) override;
    QCoro::Task<> stopAccess(QByteArray bookmark) override;

private:
    struct Resources;
    std::unique_ptr<Resources> m_resources;
};
