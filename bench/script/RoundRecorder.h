#pragma once
// What the script benchmarks beside Lua share: a reporter that keeps each
// round's CPU time per item of every case and gives their medians, and the
// 1-minute load average to print beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RoundRecorder : public benchmark::ConsoleReporter {
public:
    explicit RoundRecorder(double itemsPerIteration) : itemsPerIteration(itemsPerIteration) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                nanoseconds[run.benchmark_name()].push_back(seconds * 1e9 / itemsPerIteration);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median nanoseconds per item of the case over the rounds; 0 without a round.
    double Median(const std::string& name) {
        std::vector<double>& values = nanoseconds[name];
        if (values.empty()) return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    double itemsPerIteration;
    std::map<std::string, std::vector<double>> nanoseconds;
};

inline double LoadAverage() {
    double load = 0.0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0.0;
        std::fclose(file);
    }
    return load;
}

}  // namespace bench
