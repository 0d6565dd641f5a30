// Shared pieces of the benchmarks: the clock they time with and percentiles of their samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench
{
using Clock = std::chrono::steady_clock;

// The sample at share q (0 to 1) of the sorted samples, nearest rank; 0 without samples.
inline double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * double(samples.size() - 1) + 0.5))];
}
}
