#pragma once

#include "platform/Platform.h"

#include <memory>

namespace tevu {

// The platform layer of the running app: X11, AT-SPI, libpulse and D-Bus behind the interfaces.
std::shared_ptr<Platform> makeLinuxPlatform();

}  // namespace tevu
