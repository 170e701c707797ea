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
#include "bench_trees.h"
#include "process_benchmark.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200000;
constexpr int kSets = 40000;

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        const fs::path dir = bench_trees::Home() / "catalogue";
        fs::create_directories(dir);
        return dir;
    }();
    return dir;
}

// Object names as sample libraries have them: an instrument, a variant, a number.
std::string ObjectName(unsigned k)
{
    static constexpr std::array kInstruments = {
        "Grand Piano", "E.Piano",  "Strings",  "Violin",  "Viola",   "Cello",   "Contrabass", "Flute",  "Oboe",
        "Clarinet",    "Bassoon",  "Horn",     "Trumpet", "Trombone", "Tuba",   "Choir",      "Organ",  "Harp",
        "Marimba",     "Vibes",    "Kick",     "Snare",   "HiHat",   "Crash",   "Ride",       "Tom",    "Conga",
        "Bass",        "Fretless", "Guitar",   "Nylon Gtr", "Synth",  "Pad",     "Lead",       "Brass",  "Sax"};
    static constexpr std::array kVariants = {"", " Soft", " Hard", " Loop", " Long", " Short", " Stereo", " Mono",
                                             " Wet", " Dry", " Pizz", " Arco", " Mute", " Open", " Roll", " Hit"};
    const unsigned instrument = k % kInstruments.size();
    const unsigned variant = (k / kInstruments.size()) % kVariants.size();
    return std::string(kInstruments[instrument]) + kVariants[variant] + " " + std::to_string(k % 97);
}

// Set `s`: 4 to 6 objects (a program, a keymap, samples).
fixture::Bytes SetBytes(unsigned s)
{
    std::vector<fixture::Object> objects;
    const unsigned count = 4 + s % 3;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint16_t type = i == 0 ? 0x9000 : i == 1 ? 0x9400 : 0x9800;
        objects.push_back({static_cast<std::uint16_t>(type | ((s + i) % 1000)), static_cast<std::int16_t>(40 + i * 8),
                           ObjectName(s * 7 + i * 7919)});
    }
    return fixture::KrzBytes(fixture::Layout::single_block, objects, 512);
}

// 200,000 files: five discs, each with 40 banks of 100 folders of ten files.
const std::string& Tree()
{
    static const std::string root = [] {
        const fs::path root = Scratch() / "library";
        std::vector<fixture::Bytes> sets;
        for (unsigned s = 0; s < kSets; ++s)
            sets.push_back(SetBytes(s));
        for (int f = 0; f < kFiles; ++f) {
            const int disc = f / kSets, inDisc = f % kSets;
            const fs::path dir = root / ("disc" + std::to_string(disc)) / ("bank" + std::to_string(inDisc / 1000)) /
                                 ("dir" + std::to_string(inDisc / 10));
            if (inDisc % 10 == 0)
                fs::create_directories(dir);
            const fixture::Bytes& bytes = sets[(inDisc * 7 + disc) % kSets];
            const int fd = ::open((dir / ("FILE" + std::to_string(inDisc % 10) + ".KRZ")).c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
        bench_trees::SetDirectoryTimes(root, bench_trees::kHourOld);
        return root.string();
    }();
    return root;
}

std::int64_t Objects()
{
    std::int64_t objects = 0;
    for (int f = 0; f < kFiles; ++f)
        objects += 4 + ((f % kSets) * 7 + f / kSets) % kSets % 3;
    return objects;
}

void RemoveCatalogue(const std::string& db)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(db + suffix);
}

// The catalogue of the whole tree, made once.
const std::string& Catalogue()
{
    static const std::string db = [] {
        const std::string db = (Scratch() / "catalogue.sqlite").string();
        RunProcess({KRZ_BINARY, "catalogue", "add", "--db", db, Tree()});
        return db;
    }();
    return db;
}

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
