#pragma once

#include <algorithm>
#include <vector>

namespace tevu::bench {

// The value below which the share p of the samples lie (nearest rank).
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace tevu::bench
