#pragma once

#include <QString>

// A random version-4 UUID from the system's cryptographic source, as 36 lower-case characters
// in groups of 8-4-4-4-12.
QString newUuid();
