#pragma once

namespace tevu {

// The platform layer's implementations that the current Environment hands out: the real ones in the app,
// in-memory ones in tests. Each interface joins as the first component that needs it arrives.
struct Platform {
};

}  // namespace tevu
