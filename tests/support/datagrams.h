#pragma once

#include <QByteArray>

// Sends one datagram from 127.0.0.1 to the given port on 127.0.0.1 (the discovery port
// unless told otherwise). Only for tests, which run in a network namespace of their own.
void sendLoopbackDatagram(const QByteArray &payload, quint16 port = 47872);
