// A user's first sweep: the sweep window's program started anew for each
// sweep (sweep_in_window, offscreen), its "Crawl To Disk" of the 20,000-file
// tree timed from the click to its last line, against `krz sweep` of the
// same tree as a process (the anchor); and the window's whole process, Qt's
// start included. Each on the tree an hour old and on its copy whose
// directories are stamped with the present time before every run, as a tree
// made seconds before (directories changed within the last seconds are read
// with more care).
//
// `./dev bench` runs it with interleaved repetitions; compare the medians.
#include "bench_trees.h"
#include "process_benchmark.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Age {
    const char* name;
    std::filesystem::path (*tree)();
    int secondsAgo;
};

constexpr Age kAges[] = {{"hour_old", bench_trees::FileTree, bench_trees::kHourOld},
                         {"made_just_now", bench_trees::FreshFileTree, 0}};

std::vector<std::string> Window(const Age& age) { return {SWEEP_IN_WINDOW, age.tree().string(), "/dev/null"}; }

// The value after `label` in sweep_in_window's output; -1 when missing.
std::int64_t Field(const std::string& out, const std::string& label)
{
    const auto at = out.find(label);
    return at == std::string::npos ? -1 : std::stoll(out.substr(at + label.size()));
}

// The window's sweep from the click to its last line, as the program
// measures it; its start-up (from the start of the process to the click)
// as a counter.
void ClickToLastLine(benchmark::State& state, const Age& age)
{
    const std::vector<std::string> words = Window(age);
    std::string out;
    static bool warm = false; // the program's libraries and the tree in the cache
    warm = warm || RunProcess(words);
    double startup = 0;
    for (auto _ : state) {
        if (age.secondsAgo == 0)
            bench_trees::SetDirectoryTimes(age.tree(), 0);
        std::int64_t spawned = 0;
        const bool ran = RunProcess(words, &out, &spawned);
        const std::int64_t clicked = Field(out, "clicked at: ");
        const std::int64_t last = Field(out, "last line at: ");
        if (!ran || clicked < 0 || last < clicked) {
            state.SkipWithError("sweep_in_window failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(last - clicked) / 1e9);
        startup += static_cast<double>(clicked - spawned) / 1e6;
    }
    state.counters["startup_ms"] = benchmark::Counter(startup, benchmark::Counter::kAvgIterations);
}

[[maybe_unused]] const bool registered = [] {
    for (const Age& age : kAges) {
        const std::string suffix = std::string("/") + age.name;
        std::function<void()> stamp;
        if (age.secondsAgo == 0)
            stamp = [age] { bench_trees::SetDirectoryTimes(age.tree(), 0); };
        benchmark::RegisterBenchmark(("WindowClickToLastLine" + suffix).c_str(),
                                     [age](benchmark::State& state) { ClickToLastLine(state, age); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        RegisterProcessBenchmark("WindowProcess" + suffix, [age] { return Window(age); }, stamp);
        RegisterProcessBenchmark("KrzSweep" + suffix, [age] {
            return std::vector<std::string>{KRZ_BINARY, "sweep", "--no-progress", age.tree().string()};
        }, stamp);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
