#pragma once
// A benchmark main that prints, after Google Benchmark's own table, the CPU
// time of each measured case as a ratio to its baseline from the same run
// (the median when the run has repetitions), so the figure that matters is
// read off directly and both sides saw the same machine load.
#include <utility>
#include <vector>

namespace bench {

// (case, baseline) names as the benchmarks are registered.
using RatioPairs = std::vector<std::pair<const char*, const char*>>;

// With realTime the wall-clock times stand in for the CPU times: for cases
// whose work runs partly on other threads.
int RunWithRatios(int argc, char** argv, const RatioPairs& pairs, bool realTime = false);

}  // namespace bench
