#include "LinuxPlatform.h"

namespace tevu {

std::shared_ptr<Platform> makeLinuxPlatform()
{
    auto platform = std::make_shared<Platform>();
    return platform;
}

}  // namespace tevu
