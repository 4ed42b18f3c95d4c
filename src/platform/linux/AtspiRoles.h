#pragma once

#include <QString>

namespace tevu::AtspiRoles {

// The product's role name (AXTextField, AXWebArea, ...) for an AT-SPI role and state set (the states as
// one 64-bit mask, bit n for state n).
QString productRole(quint32 role, quint64 states);

bool isPassword(quint32 role);
bool isTerminal(quint32 role);
bool hasState(quint64 states, int state);

}  // namespace tevu::AtspiRoles
