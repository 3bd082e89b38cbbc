// What the benchmark programs share: a console reporter that keeps each
// benchmark's real time per iteration for the figures printed at the end
// (in colour only on a terminal), and the one ratio line each program ends
// with, which scripts/bench gathers.
#pragma once

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

inline bool bench_OutputIsTerminal() {
    const char* const term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
}

class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    TimeKeepingReporter() : ConsoleReporter(bench_OutputIsTerminal() ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the benchmark whose name starts with `prefix` (its
    // arguments and options follow), or 0 when none ran.
    double Time(const std::string& prefix) const {
        const auto found = times.lower_bound(prefix);
        if (found == times.end() || found->first.compare(0, prefix.size(), prefix) != 0) return 0;
        return found->second;
    }
    std::map<std::string, double> times;
};

// Prints "ratio: <text>", the program's one summary line: each ratio is ours
// against the reference in the direction of its goal (a rate when the goal
// is "at least", a time when it is "at most"), followed by the goal.
inline void bench_PrintRatioLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void bench_PrintRatioLine(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::printf("ratio: ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
    std::fflush(stdout);
}

// reference / ours for times: how many times the reference's time ours
// runs in, i.e. ours as a multiple of the reference's rate; 0 when either
// is missing.
inline double bench_RateRatio(double oursTime, double referenceTime) {
    return oursTime > 0 && referenceTime > 0 ? referenceTime / oursTime : 0.0;
}

// ours / reference for times; 0 when either is missing.
inline double bench_TimeRatio(double oursTime, double referenceTime) {
    return oursTime > 0 && referenceTime > 0 ? oursTime / referenceTime : 0.0;
}

// Runs the benchmarks with the time-keeping reporter and hands it to
// `summarise` before the library shuts down.
template <typename Summarise>
int bench_Main(int argc, char** argv, Summarise&& summarise) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarise(reporter);
    benchmark::Shutdown();
    return 0;
}
