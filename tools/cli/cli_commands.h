#pragma once

#include "cli_options.h"

#include <QCoroTask>

class NearbyTransferService;

// The commands of tovaro-cli over a service that has not been started yet. Each starts it, does
// its work and answers the process's exit code (CliExit).
QCoro::Task<int> runReceive(NearbyTransferService &service, bool json);
QCoro::Task<int> runPeers(NearbyTransferService &service, CliOptions options);
QCoro::Task<int> runSend(NearbyTransferService &service, CliOptions options);
