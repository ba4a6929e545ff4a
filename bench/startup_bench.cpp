// Start-up cost: the time from exec to exit of a program, many runs, beside a floor program.
//
//   lumitrox-bench-startup RUNS PROGRAM [ARGS...] -- FLOOR [ARGS...]
//
// The two are run in turn, so that both meet the same state of the machine; prints the
// median and quartiles of each, wall-clock and processor time (user and system, from the
// child's rusage), and the ratios of the medians. Needs DISPLAY.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct RunTime {
    double wall = 0;       // milliseconds from spawning to reaping
    double processor = 0;  // milliseconds the child spent in user and system mode
};

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// One run; a failed run ends the benchmark, since its time would mean nothing.
RunTime timeRun(std::vector<char*>& argv) {
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(2);
    }
    return {.wall = std::chrono::duration<double, std::milli>(end - start).count(),
            .processor = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

struct Times {
    std::vector<double> wall;
    std::vector<double> processor;

    void add(const RunTime& run) {
        wall.push_back(run.wall);
        processor.push_back(run.processor);
    }
};

void print(const char* label, const Times& times) {
    std::printf("%-28s median %8.2f ms   quartiles %8.2f .. %8.2f ms   processor median %8.2f ms   (%zu runs)\n", label,
                quantile(times.wall, 0.5), quantile(times.wall, 0.25), quantile(times.wall, 0.75),
                quantile(times.processor, 0.5), times.wall.size());
}

// The program's base name and its arguments, as a label.
std::string label(std::span<char* const> argv) {
    std::string text{argv[0]};
    text.erase(0, text.rfind('/') + 1);
    for (char* arg : argv.subspan(1)) {
        if (arg == nullptr) break;
        text += ' ';
        text += arg;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [ARGS...] -- FLOOR [ARGS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<char*> program;
    std::vector<char*> floor;
    bool inFloor = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string{argv[i]} == "--" && !inFloor) {
            inFloor = true;
            continue;
        }
        (inFloor ? floor : program).push_back(argv[i]);
    }
    if (runs < 1 || program.empty() || floor.empty()) {
        std::fprintf(stderr, "need a positive run count, a program and a floor\n");
        return 2;
    }
    program.push_back(nullptr);
    floor.push_back(nullptr);

    // One run of each first, unmeasured: it brings both into the page cache.
    timeRun(program);
    timeRun(floor);
    Times programTimes;
    Times floorTimes;
    for (int i = 0; i < runs; ++i) {
        programTimes.add(timeRun(program));
        floorTimes.add(timeRun(floor));
    }
    std::printf("start-up, exec to exit:\n");
    print(label(program).c_str(), programTimes);
    print("floor (FLTK opens display)", floorTimes);
    std::printf("%-28s %8.2f\n", "ratio program / floor",
                quantile(programTimes.wall, 0.5) / quantile(floorTimes.wall, 0.5));
    std::printf("%-28s %8.2f\n", "processor ratio",
                quantile(programTimes.processor, 0.5) / quantile(floorTimes.processor, 0.5));
    return 0;
}
