// Peak memory and time of a dense file's listing, each run as a process
// under /usr/bin/time, which reports its peak resident size (a peak that
// wait4 gave here would count the pages of this process, which the child
// shares until it starts the program): `krz list` of a 16 MiB file whose
// objects lie 2 bytes apart (the most objects a file of that size can
// claim), and the browser opening it (build/bench/open_in_browser, which
// also says how long until the window takes events again); the anchors are
// the same on a file of three objects; and `krz sweep` of a folder of 1,000
// such files (one file under 1,000 names, 16 MiB on disk) in every mode of
// its output and with 1, 4 and the default number of threads, and `krz
// catalogue add` of it, each checked against the sweep's budget: its peak
// may pass the same sweep's of a folder of three small files (the anchor)
// by at most the budget and the room its heavy loads hold (kLimit). A run
// past it fails its benchmark. KRZ_OLD=krz and KRZ_OLD_BROWSER=
// open_in_browser add those binaries' runs, for a before-and-after figure:
//   build/bench/bench_memory --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "bench_dir.h"
#include "krz_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

const fs::path& Scratch()
{
    static const BenchDir dir("krz_memory_bench");
    return dir.path();
}

std::string File(const std::string& name, const fixture::Bytes& bytes)
{
    const fs::path path = Scratch() / name;
    if (!fs::exists(path))
        fixture::WriteFile(path.string(), bytes);
    return path.string();
}
std::string Dense() { return File("DENSE.KRZ", fixture::DenseBytes(16 << 20)); }

// 1,000 names of the dense file in one folder.
std::string DenseFolder()
{
    const fs::path folder = Scratch() / "dense_folder";
    if (!fs::exists(folder / "D0999.KRZ")) {
        fs::create_directories(folder);
        const std::string first = (folder / "D0000.KRZ").string();
        if (!fs::exists(first))
            fs::create_hard_link(Dense(), first);
        for (int i = 1; i < 1000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "D%04d.KRZ", i);
            if (!fs::exists(folder / name))
                fs::create_hard_link(first, folder / name);
        }
    }
    return folder.string();
}

// Three small files: the anchor of the folder's sweeps.
std::string SmallFolder()
{
    const fs::path folder = Scratch() / "small_folder";
    fs::create_directories(folder);
    for (const char* name : {"A.KRZ", "B.KRZ", "C.KRZ"})
        if (!fs::exists(folder / name))
            fixture::WriteFile((folder / name).string(), fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
    return folder.string();
}

// What a sweep of the dense folder may hold beyond its anchor: the sweep's
// budget (SweepSettings::budget) and as much again, the room of the heavy
// loads its threads may hold at once (Shared::kHeavyHolds each).
constexpr double kLimitMB = 2 * 32 * 1.048576;
std::string Small() { return File("SMALL.KRZ", fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects())); }

struct Outcome {
    bool ok = false;
    long peakKilobytes = 0;
    double responsiveMs = 0; // as open_in_browser tells it
};

// Runs a program under /usr/bin/time with stdout read back and stderr on /dev/null.
Outcome Spawn(const std::vector<std::string>& program)
{
    const std::string peakFile = (Scratch() / "peak").string();
    std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    words.insert(words.end(), program.begin(), program.end());
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(out), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    Outcome outcome;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started && ::waitpid(child, &status, 0) == child)
        outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (FILE* peak = std::fopen(peakFile.c_str(), "r")) {
        outcome.ok = std::fscanf(peak, "%ld", &outcome.peakKilobytes) == 1 && outcome.ok;
        std::fclose(peak);
    }
    std::rewind(out);
    char word[64];
    double value = 0;
    while (std::fscanf(out, "%63s %lf", word, &value) == 2)
        if (std::string(word) == "responsive_ms")
            outcome.responsiveMs = value;
    std::fclose(out);
    return outcome;
}

void Run(benchmark::State& state, const std::vector<std::string>& words)
{
    long peak = 0;
    double responsive = 0;
    for (auto _ : state) {
        const Outcome outcome = Spawn(words);
        if (!outcome.ok)
            state.SkipWithError(("failed: " + words[0]).c_str());
        peak = std::max(peak, outcome.peakKilobytes);
        responsive = std::max(responsive, outcome.responsiveMs);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1000.0;
    if (responsive > 0)
        state.counters["responsive_ms"] = responsive;
}

// The peak of `words` on the dense folder against the same on the small
// folder, checked against kLimitMB.
void Checked(benchmark::State& state, const std::vector<std::string>& words)
{
    std::vector<std::string> anchor = words;
    std::replace(anchor.begin(), anchor.end(), DenseFolder(), SmallFolder());
    const Outcome small = Spawn(anchor);
    long peak = 0;
    for (auto _ : state) {
        const Outcome outcome = Spawn(words);
        if (!outcome.ok || !small.ok)
            state.SkipWithError(("failed: " + words[0]).c_str());
        peak = std::max(peak, outcome.peakKilobytes);
    }
    const double over = static_cast<double>(peak - small.peakKilobytes) / 1000.0;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1000.0;
    state.counters["anchor_MB"] = static_cast<double>(small.peakKilobytes) / 1000.0;
    state.counters["over_anchor_MB"] = over;
    if (over > kLimitMB)
        state.SkipWithError("past the budget: over_anchor_MB > 67.1");
}

void Browser(benchmark::State& state, const std::string& program, const std::string& file)
{
    Run(state, {program, Scratch().string(), file});
}

const std::string kBrowser = OPEN_IN_BROWSER;

} // namespace

int main(int argc, char** argv)
{
    const std::string dense = Dense();
    const std::string small = Small();
    benchmark::RegisterBenchmark("BM_KrzListDense", [=](benchmark::State& s) { Run(s, {KRZ_BINARY, "list", dense}); });
    benchmark::RegisterBenchmark("BM_KrzListSmall", [=](benchmark::State& s) { Run(s, {KRZ_BINARY, "list", small}); });
    benchmark::RegisterBenchmark("BM_BrowserDense", [=](benchmark::State& s) { Browser(s, kBrowser, dense); });
    benchmark::RegisterBenchmark("BM_BrowserSmall", [=](benchmark::State& s) { Browser(s, kBrowser, small); });
    const std::string folder = DenseFolder();
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes{
        {"details", {}},
        {"no_objects", {"--no-objects"}},
        {"no_summary", {"--no-summary"}},
        {"names_only", {"--no-summary", "--no-objects"}},
        {"json", {"--json"}}};
    for (const auto& [mode, options] : modes)
        for (const std::string jobs : {"1", "4", "default"}) {
            std::vector<std::string> words{KRZ_BINARY, "sweep", "--no-progress"};
            if (jobs != "default")
                words.insert(words.end(), {"-j", jobs});
            words.insert(words.end(), options.begin(), options.end());
            words.push_back(folder);
            benchmark::RegisterBenchmark(("BM_KrzSweepDenseFolder/" + mode + "/jobs:" + jobs).c_str(),
                                         [=](benchmark::State& s) { Checked(s, words); })
                ->Iterations(1);
        }
    const std::string database = (Scratch() / "dense.sqlite").string();
    benchmark::RegisterBenchmark("BM_KrzCatalogueAddDenseFolder", [=](benchmark::State& s) {
        fs::remove(database);
        Checked(s, {KRZ_BINARY, "catalogue", "add", "--db", database, folder});
    })->Iterations(1);
    if (const char* old = std::getenv("KRZ_OLD"))
        benchmark::RegisterBenchmark("BM_OldKrzListDense", [=](benchmark::State& s) { Run(s, {old, "list", dense}); });
    if (const char* old = std::getenv("KRZ_OLD_BROWSER"))
        benchmark::RegisterBenchmark("BM_OldBrowserDense", [=](benchmark::State& s) { Browser(s, old, dense); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
