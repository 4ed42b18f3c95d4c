#pragma once

#include "platform/Platform.h"

#include <memory>

namespace tevu {

// In-memory implementations of every platform interface, with typed access for the tests that script them.
class FakePlatform {
public:
    FakePlatform();

    std::shared_ptr<Platform> platform;
};

}  // namespace tevu
