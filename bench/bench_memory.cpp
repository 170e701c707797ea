// Peak memory and time of a dense file's listing, each run as a process
// under /usr/bin/time, which reports its peak resident size (a peak that
// wait4 gave here would count the pages of this process, which the child
// shares until it starts the program): `krz list` of a 16 MiB file whose
// objects lie 2 bytes apart (the most objects a file of that size can
// claim), and the browser opening it (build/bench/open_in_browser, which
// also says how long until the window takes events again); the anchors are
// the same on a file of three objects. KRZ_OLD=krz and KRZ_OLD_BROWSER=
// open_in_browser add those binaries' runs, for a before-and-after figure:
//   build/bench/bench_memory --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "bench_dir.h"
#include "krz_fixture.h"

#include <benchmark/benchmark.h>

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
    if (const char* old = std::getenv("KRZ_OLD"))
        benchmark::RegisterBenchmark("BM_OldKrzListDense", [=](benchmark::State& s) { Run(s, {old, "list", dense}); });
    if (const char* old = std::getenv("KRZ_OLD_BROWSER"))
        benchmark::RegisterBenchmark("BM_OldBrowserDense", [=](benchmark::State& s) { Browser(s, old, dense); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
