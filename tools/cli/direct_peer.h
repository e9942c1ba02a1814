#pragma once

#include "models/nearby_peer.h"

#include <QCoroTask>
#include <QString>

#include <variant>

// A receiver reached by its address alone, past discovery (a Wi-Fi that isolates its clients,
// a firewall, another subnet): its GET /health gives its name, and the result is a peer that
// files can be sent to. The error is one line that says what was wrong.
QCoro::Task<std::variant<NearbyPeer, QString>> reachReceiver(QString address);
