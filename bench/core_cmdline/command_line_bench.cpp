// Expanding a command line full of "-cmdfile" pairs whose files are missing:
// the time per pair must stay flat as the pairs grow (linear work), where
// erasing each pair in place made it grow with their number.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <string>
#include <vector>

#include "core/cmdline/command_line.h"
#include "core/console/console_print.h"

namespace {

void Silent(const char*) {}

void BM_MissingCommandFiles(benchmark::State& state) {
    con_SetPrintHook(Silent);
    const auto pairs = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> words;
    for (std::size_t i = 0; i < pairs; ++i) {
        words.push_back("word" + std::to_string(i));
        words.push_back("-cmdfile");
        words.push_back("/nonexistent/qv-bench/missing" + std::to_string(i));
    }
    std::vector<const char*> vector;
    for (const std::string& word : words) vector.push_back(word.c_str());
    ICommandLineArgsCommonImp args;
    for (auto _ : state) {
        args.Init(static_cast<std::int32_t>(vector.size()), vector.data());
        benchmark::DoNotOptimize(args.GetArgCount());
    }
    state.SetComplexityN(static_cast<benchmark::IterationCount>(pairs));
    con_SetPrintHook(nullptr);
}
BENCHMARK(BM_MissingCommandFiles)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        const double few = reporter.Time("BM_MissingCommandFiles/1024") / 1024;
        const double many = reporter.Time("BM_MissingCommandFiles/65536") / 65536;
        bench_PrintRatioLine("time per missing pair at 65,536 pairs / at 1,024: %.2fx (goal <= 2.0x: flat, linear work; "
                             "quadratic work would give 64x)",
                             bench_TimeRatio(many, few));
    });
}
