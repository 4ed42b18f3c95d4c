#include "FakePlatform.h"

namespace tevu {

FakePlatform::FakePlatform() : platform(std::make_shared<Platform>()) {}

}  // namespace tevu
