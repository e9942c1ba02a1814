#include "support/test_service.h"

TestService::TestService()
    : service(ServiceDependencies{&folders, clock.function(),
                                  [this](const QString &program, const QStringList &arguments) {
                                      startedPrograms.append(QStringList{program} + arguments);
                                  }})
{
    service.addListener([this] { ++notifications; });
}
