#pragma once

#include <QCoroTask>

#include <chrono>

// tovaro-cli doctor: what discovery sees on this computer (interfaces, broadcast targets, the
// multicast group, the discovery port, our own beacon coming back, the firewall's rules, the
// peers heard within wait) and a verdict in plain words with the next step to try. Reads only;
// answers the exit code: 0 when peers were heard, 3 when none were.
QCoro::Task<int> runDoctor(std::chrono::milliseconds wait);
