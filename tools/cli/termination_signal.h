#pragma once

#include <QCoroTask>

// Completes when SIGINT or SIGTERM arrives. A second such signal ends the process as usual, so
// a shut-down that hangs can still be cut short.
QCoro::Task<> terminationSignal();
