/*
 * Builds the service over the fake folders and the manual clock, records each program launch
 * instead of running it, and counts listener notifications. The folders and the clock are declared
 * before the service, so they already exist when it is given pointers to them.
 */
#include "support/test_service.h"

#include <QDir>

TestService::TestService()
    : service(ServiceDependencies{&folders, clock.function(),
                                  [this](const QString &program, const QStringList &arguments) {
                                      startedPrograms.append(QStringList{program} + arguments);
                                  }})
{
    service.addListener([this] { ++notifications; });
}

QString TestService::inbox() const
{
    return folders.path(QStringLiteral("Downloads/Tovaro"));
}

QStringList TestService::inboxFiles() const
{
    // Sorted by name, with hidden and system entries included.
    return QDir(inbox()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}
