// The catalogue against its goals, each command run as a process on the
// same warm tree of 200,000 .KRZ files holding 1,000,000 objects (each file
// one of 40,000 distinct sets, every set on five "discs", as a library of
// copies is): the first `krz catalogue add` against `krz sweep --json` of
// the tree (goal: 1.5x), a second add of the unchanged tree (goal: 0.2x the
// first), `krz find` of a three-letter text and of one in no name against
// `grep -i` of the same over a text dump of every name the catalogue holds
// (goal: 1.0x), and the memory of an add (goal: 128 MB): counters of peak
// memory in MB, the catalogue's bytes per object. A folder of 1,000 dense
// files (65,536 objects each, as a damaged 16 MiB file gives) is added too,
// for its memory.
//
// `./dev bench` runs it with interleaved repetitions; compare the medians.
#include "catalogue_tree.h"
#include "krz_fixture.h"
#include "process_benchmark.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace catalogue_tree;

void RemoveCatalogue(const std::string& db)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);
}

const std::string& Catalogue() { return catalogue_tree::Catalogue(KRZ_BINARY); }

// Every name the catalogue finds, one a line, as `krz find` writes them: what grep reads.
const std::string& Dump()
{
    static const std::string dump = [] {
        const std::string file = (Scratch() / "dump.txt").string();
        std::string text;
        RunProcess({KRZ_BINARY, "find", "--db", Catalogue(), ""}, &text);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
        ::close(fd);
        return file;
    }();
    return dump;
}

// 1,000 dense files of 256 KiB in one folder: each reads as 65,536 objects 2
// bytes apart, as a 16 MiB one does.
const std::string& DenseFolder()
{
    static const std::string root = [] {
        const fs::path root = Scratch() / "dense";
        fs::create_directories(root);
        const fixture::Bytes bytes = fixture::DenseBytes(256 << 10);
        for (int f = 0; f < 1000; ++f) {
            const int fd = ::open((root / ("D" + std::to_string(f) + ".KRZ")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
        return root.string();
    }();
    return root;
}

// A first add into a catalogue made anew, timed, with its peak memory as
// /usr/bin/time reports it (wait4's would count this process's pages, which
// the child shares until it starts krz).
void FirstAdd(benchmark::State& state, const std::string& name, const std::string& root)
{
    const std::string db = (Scratch() / (name + ".sqlite")).string();
    const std::string peakFile = (Scratch() / "peak").string();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCatalogue(db);
        state.ResumeTiming();
        if (!RunProcess({"/usr/bin/time", "-f", "%M", "-o", peakFile, KRZ_BINARY, "catalogue", "add", "--db", db, root}))
            state.SkipWithError("failed: catalogue add");
        state.PauseTiming();
        if (FILE* file = std::fopen(peakFile.c_str(), "r")) {
            long kilobytes = 0;
            if (std::fscanf(file, "%ld", &kilobytes) == 1)
                peak = std::max(peak, kilobytes);
            std::fclose(file);
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1000.0;
}

void BM_FirstAdd(benchmark::State& state)
{
    FirstAdd(state, "first", Tree());
    state.counters["bytes_per_object"] =
        static_cast<double>(fs::file_size(Scratch() / "first.sqlite")) / static_cast<double>(Objects());
}

void BM_AddDenseFolder(benchmark::State& state) { FirstAdd(state, "dense", DenseFolder()); }

} // namespace

BENCHMARK(BM_FirstAdd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddDenseFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    Tree();
    Catalogue();
    RegisterProcessBenchmark("SweepJson", [] { return std::vector<std::string>{KRZ_BINARY, "sweep", "--json", "--no-progress", Tree()}; });
    RegisterProcessBenchmark("SecondAdd", [] { return std::vector<std::string>{KRZ_BINARY, "catalogue", "add", "--db", Catalogue(), Tree()}; });
    // Each find and grep writes what it finds to a file through the same
    // shell: grep that writes to /dev/null ends at its first match.
    const auto into = [](std::string command) {
        return std::vector<std::string>{"sh", "-c", command + " > " + (Scratch() / "found.txt").string() + "; test $? -le 1"};
    };
    // "vio" is in 2 of the 36 instruments (Violin, Viola): about 5% of the objects.
    RegisterProcessBenchmark("FindThreeLetters", [=] { return into(std::string(KRZ_BINARY) + " find --db " + Catalogue() + " vio"); });
    RegisterProcessBenchmark("GrepThreeLetters", [=] { return into("grep -i vio " + Dump()); });
    // A text in no name: what a find costs before its output.
    RegisterProcessBenchmark("FindNothing", [=] { return into(std::string(KRZ_BINARY) + " find --db " + Catalogue() + " qqq"); });
    RegisterProcessBenchmark("GrepNothing", [=] { return into("grep -i qqq " + Dump()); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
