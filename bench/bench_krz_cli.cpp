// krz against its yardsticks, each run as a process on the same warm tree:
// `krz sweep` of 20,000 .KRZ files in 2,000 directories against a bare
// walker that only opens each .KRZ, reads 4 KiB and closes it (on one
// thread and on four), and against `find -exec head`; the same sweep with
// the progress line; chains of 250 and 2,000 directories, whose times
// should grow in proportion; `krz list` of 10,000 files against
// `head -c 4096` of them, and `krz list --json` against the text form.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// and read the medians: runs of the contenders then alternate. KRZ_OLD=path
// adds that krz binary's sweep, for a before-and-after figure.
#include "bench_dir.h"
#include "bench_process.h"
#include "bench_trees.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This program, which also serves as the bare walker.
constexpr const char* kSelf = "/proc/self/exe";

const fs::path& Scratch()
{
    static const BenchDir dir("krz_cli_bench");
    return dir.path();
}

const fixture::Bytes& FileBytes() { return bench_trees::FileBytes(); }
std::string FileTree() { return bench_trees::FileTree(Scratch()).string(); }
std::string Chain(int depth) { return bench_trees::Chain(Scratch(), depth).string(); }

std::vector<std::string> ListFiles()
{
    std::vector<std::string> files;
    const fs::path dir = Scratch() / "list";
    fs::create_directories(dir);
    for (int i = 0; i < 10000; ++i) {
        files.push_back((dir / ("FILE" + std::to_string(i) + ".KRZ")).string());
        if (!fs::exists(files.back()))
            fixture::WriteFile(files.back(), FileBytes());
    }
    return files;
}

using bench_process::Run;

void BM_KrzSweep(benchmark::State& state) { Run(state, {KRZ_BINARY, "sweep", "--no-progress", FileTree()}); }
void BM_KrzSweepOneJob(benchmark::State& state) { Run(state, {KRZ_BINARY, "sweep", "--no-progress", "-j", "1", FileTree()}); }
void BM_KrzSweepProgress(benchmark::State& state) { Run(state, {KRZ_BINARY, "sweep", "--progress", FileTree()}); }
void BM_KrzSweepJson(benchmark::State& state) { Run(state, {KRZ_BINARY, "sweep", "--json", FileTree()}); }
void BM_WalkerOneThread(benchmark::State& state) { Run(state, {kSelf, "--walk", "1", FileTree()}); }
void BM_WalkerFourThreads(benchmark::State& state) { Run(state, {kSelf, "--walk", "4", FileTree()}); }
void BM_FindHead(benchmark::State& state)
{
    Run(state, {"sh", "-c", "find '" + FileTree() + "' -iname '*.krz' -exec head -c 4096 {} + > /dev/null"});
}
void BM_KrzSweepChain(benchmark::State& state)
{
    Run(state, {KRZ_BINARY, "sweep", "--no-progress", Chain(static_cast<int>(state.range(0)))});
}
void BM_KrzList(benchmark::State& state)
{
    std::vector<std::string> words{KRZ_BINARY, "list"};
    for (const std::string& file : ListFiles())
        words.push_back(file);
    Run(state, words);
}
void BM_KrzListJson(benchmark::State& state)
{
    std::vector<std::string> words{KRZ_BINARY, "list", "--json"};
    for (const std::string& file : ListFiles())
        words.push_back(file);
    Run(state, words);
}
void BM_HeadList(benchmark::State& state)
{
    std::vector<std::string> words{"head", "-q", "-c", "4096"};
    for (const std::string& file : ListFiles())
        words.push_back(file);
    Run(state, words);
}

// The bare walker: every .KRZ under `root` opened, 4 KiB read, closed; the
// directories walked by one recursive iterator, the files shared out to
// `threads` threads.
int Walk(const std::string& root, unsigned threads)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".KRZ") == 0)
            files.push_back(entry.path().string());
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        char buffer[4096];
        for (std::size_t i; (i = next++) < files.size();) {
            const int fd = ::open(files[i].c_str(), O_RDONLY);
            if (fd >= 0) {
                [[maybe_unused]] const auto bytes = ::read(fd, buffer, sizeof buffer);
                ::close(fd);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return 0;
}

} // namespace

BENCHMARK(BM_KrzSweep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzSweepOneJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzSweepProgress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzSweepJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkerOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkerFourThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzSweepChain)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrzListJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadList)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--walk")
        return Walk(argv[3], static_cast<unsigned>(std::stoul(argv[2])));
    if (const char* old = std::getenv("KRZ_OLD"))
        benchmark::RegisterBenchmark("BM_OldKrzSweep", [old](benchmark::State& state) {
            Run(state, {old, "sweep", FileTree()});
        })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
