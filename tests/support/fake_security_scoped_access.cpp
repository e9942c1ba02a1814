/*
 * Both calls log the request at once, then answer a turn later; start grants access unless the
 * bookmark is refused, and throws first if it is failing.
 */
#include "support/fake_security_scoped_access.h"

#include "support/fake_answer.h"

#include <stdexcept>

QCoro::Task<bool> FakeSecurityScopedAccess::startAccess(QByteArray bookmark)
{
    requests.append(QStringLiteral("start ") + QString::fromUtf8(bookmark));
    co_await laterTurn();
    // A bookmark in both sets throws rather than being refused.
    if (failing.contains(bookmark))
        throw std::runtime_error("cannot open access to " + bookmark.toStdString());
    co_return !refused.contains(bookmark);
}

QCoro::Task<> FakeSecurityScopedAccess::stopAccess(QByteArray bookmark)
{
    requests.append(QStringLiteral("stop ") + QString::fromUtf8(bookmark));
    co_await laterTurn();
}
