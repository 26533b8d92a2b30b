#pragma once
// The summary the frame benchmarks print: mean, median and 99th percentile
// of a run of per-frame times.

#include <algorithm>
#include <vector>

namespace quelm_bench {

struct Stats {
    double mean = 0, median = 0, p99 = 0;
};

// `v` holds at least one time.
inline Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Stats s;
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    return s;
}

}  // namespace quelm_bench
