#pragma once

#include <benchmark/benchmark.h>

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

// The figures the benchmarks report: p50_ms and p95_ms of the measured milliseconds.
inline void reportPercentiles(benchmark::State& state, const std::vector<double>& milliseconds)
{
    if (milliseconds.empty())
        return;
    state.counters["p50_ms"] = percentile(milliseconds, 0.50);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
}

}  // namespace tevu::bench
