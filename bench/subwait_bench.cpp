// SubWait, the show's only clock: the time of a call with the counts the show passes (10 for
// a flash, 500 for a pose, 600 for the hold), the ratios between them, and what they make of
// the show's stretches on this machine. The module's own SubWait runs, with its real busy
// work, on the recording toolkit so that no display is needed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "saver/frm_ssaver.h"
#include "platform/recording/recording_toolkit.h"

namespace {

void BM_SubWait(benchmark::State& state) {
    platform::recording::RecordingToolkit toolkit;
    saver::FrmSsaver frmSsaver{toolkit.machine()};
    for (auto _ : state) {
        saver::Long wt = static_cast<saver::Long>(state.range(0));
        frmSsaver.SubWait(wt);
        benchmark::DoNotOptimize(wt);
    }
    state.counters["passes"] = static_cast<double>((state.range(0) + 1) * (state.range(0) + 1));
}
BENCHMARK(BM_SubWait)
    ->Arg(10)
    ->Arg(500)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The console report, then the ratios of the medians and the show's stretches derived from them.
class ShowLengthReporter : public benchmark::ConsoleReporter {
public:
    ShowLengthReporter() : ConsoleReporter{OO_Tabular} {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const long wt = std::stol(run.run_name.args);
                seconds_[wt] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                cpuSeconds_[wt] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!seconds_.contains(10) || !seconds_.contains(500) || !seconds_.contains(600)) return;
        const double flash = seconds_[10];
        const double pose = seconds_[500];
        const double hold = seconds_[600];
        std::printf("\nSubWait medians, wall clock: 10 -> %.4f ms, 500 -> %.1f ms, 600 -> %.1f ms; %.0f ns a pass\n",
                    flash * 1e3, pose * 1e3, hold * 1e3, pose / 251001 * 1e9);
        std::printf("ratio 600/500 = %.3f wall, %.3f processor time (pass counts give 1.439)\n", hold / pose,
                    cpuSeconds_[600] / cpuSeconds_[500]);
        std::printf("ratio 500/10  = %.0f wall, %.0f processor time (pass counts give 2,074)\n", pose / flash,
                    cpuSeconds_[500] / cpuSeconds_[10]);
        std::printf("\nThe show's stretches on this machine, from the waits alone (drawing not counted):\n");
        std::printf("  idle pose                 %8.3f s\n", pose);
        std::printf("  idle phase (12 poses)     %8.3f s\n", 12 * pose);
        std::printf("  hold                      %8.3f s\n", hold);
        std::printf("  flash                     %8.5f s\n", flash);
        std::printf("  flash phase (100 flashes) %8.3f s\n", 100 * flash);
        std::printf("  whole cycle               %8.3f s\n", 12 * pose + hold + 100 * flash);
    }

private:
    std::map<long, double> seconds_;
    std::map<long, double> cpuSeconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ShowLengthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
