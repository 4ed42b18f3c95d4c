#include "RunningApplications.h"

namespace tevu {

// Defines ApplicationProcess's virtual destructor out of line.
ApplicationProcess::~ApplicationProcess() = default;

}  // namespace tevu
