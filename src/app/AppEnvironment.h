#pragma once

#include "core/Environment.h"

#include <memory>

namespace tevu {

// The Environment of the running app: real clock, the user's preferences file and folders, the services
// configuration, and the given platform layer. Problems with the files are logged, never fatal.
std::unique_ptr<Environment> makeAppEnvironment(std::shared_ptr<Platform> platform);

}  // namespace tevu
