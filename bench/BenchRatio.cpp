/*
 * Runs the registered benchmarks through a reporter that records a time under each case's name,
 * then prints a ratio line for each pair whose two cases both have one. The library fills the
 * reporter's maps through ReportRuns as the cases run, so Find is useful only once
 * RunSpecifiedBenchmarks has returned.
 */
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {

namespace {

// The console table as usual; besides, each case's CPU time per iteration,
// taken from its median aggregate when there is one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool realTime) : realTime(realTime) {}

    bool realTime;
    std::map<std::string, double> cpuTimes;
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // Name and arguments alone form the key, so a case registered with UseRealTime is
            // found without the /real_time suffix.
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians[name] = Time(run);
                }
            } else {
                cpuTimes[name] = Time(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Both getters give time per iteration in the run's own unit, so a pair must share one: 2 ms
    // against 500 us would print 0.00.
    double Time(const Run& run) const { return realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime(); }

    bool Find(const std::string& name, double* out) const {
        auto median = medians.find(name);
        if (median != medians.end()) {
            *out = median->second;
            return true;
        }
        auto single = cpuTimes.find(name);
        if (single != cpuTimes.end()) {
            *out = single->second;
            return true;
        }
        return false;
    }
};

}  // namespace

int RunWithRatios(int argc, char** argv, const RatioPairs& pairs, bool realTime) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(realTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [measured, baseline] : pairs) {
        double time = 0.0;
        double base = 0.0;
        // A case that was filtered out or failed has no time, so its pair is skipped.
        if (reporter.Find(measured, &time) && reporter.Find(baseline, &base) && base > 0.0) {
            std::printf("ratio %s / %s: %.2f\n", measured, baseline, time / base);
        }
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
