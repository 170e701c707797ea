// Loading speed of the .KRZ reader: files with 1, 100 and 5,000 objects in
// front of a 64 MiB sample area, one with 500 MiB, a sweep-like loop over
// 10,000 small files, and a 2 GiB sparse file whose header claims an object
// area of 2^31 - 1 bytes.
#include "krz/krz_file.h"
#include "bench_dir.h"
#include "krz_fixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch()
{
    static const BenchDir dir("krz_bench");
    return dir.path();
}

std::vector<fixture::Object> Objects(int count)
{
    std::vector<fixture::Object> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back({static_cast<std::uint16_t>(0x9000 + i % 1024), 120, "Object " + std::to_string(i)});
    return objects;
}

// The sample area is a hole, so the file costs no disk space.
std::string LargeFile(int objects, int sampleMiB)
{
    const fs::path path = Scratch() / ("large_" + std::to_string(objects) + "_" + std::to_string(sampleMiB) + ".krz");
    if (!fs::exists(path)) {
        fixture::WriteFile(path.string(), fixture::KrzBytes(fixture::Layout::single_block, Objects(objects)));
        fs::resize_file(path, fs::file_size(path) + std::uintmax_t{1024 * 1024} * sampleMiB);
    }
    return path.string();
}

// Arguments: objects, MiB of sample data.
void BM_LoadLargeFile(benchmark::State& state)
{
    const std::string path = LargeFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    KRZFile krz;
    for (auto _ : state) {
        krz.Load(path);
        benchmark::DoNotOptimize(krz.OBJCount);
    }
    state.counters["objects"] = krz.OBJCount;
}
BENCHMARK(BM_LoadLargeFile)
    ->Args({1, 64})
    ->Args({100, 64})
    ->Args({5000, 64})
    ->Args({100, 500})
    ->Unit(benchmark::kMicrosecond);

// A hostile header: ObjectAreaEnd 2^31 - 1 in a file that is a hole after
// its first block. The load reads one bounded piece, not the claimed area.
void BM_LoadHostileAreaEnd(benchmark::State& state)
{
    const fs::path path = Scratch() / "hostile.krz";
    if (!fs::exists(path)) {
        auto bytes = fixture::KrzBytes(fixture::Layout::block_per_object, Objects(20));
        fixture::PutBig32(bytes, 4, 0x7FFFFFFFu);
        fixture::WriteFile(path.string(), bytes);
        fs::resize_file(path, (std::uintmax_t{1} << 31) + 4096);
    }
    KRZFile krz;
    for (auto _ : state) {
        krz.Load(path.string());
        benchmark::DoNotOptimize(krz.OBJCount);
    }
    state.counters["objects"] = krz.OBJCount;
}
BENCHMARK(BM_LoadHostileAreaEnd)->Unit(benchmark::kMicrosecond);

void BM_SweepSmallFiles(benchmark::State& state)
{
    constexpr int kFiles = 10000;
    const fs::path dir = Scratch() / "small";
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        const auto bytes = fixture::KrzBytes(fixture::Layout::block_per_object, Objects(8), 4096);
        for (int i = 0; i < kFiles; ++i)
            fixture::WriteFile((dir / ("F" + std::to_string(i) + ".KRZ")).string(), bytes);
    }
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(dir))
        paths.push_back(entry.path().string());
    for (auto _ : state) {
        long objects = 0;
        for (const auto& path : paths) {
            KRZFile krz; // a fresh catalogue per file, as a sweep uses
            krz.Load(path);
            objects += krz.OBJCount;
        }
        benchmark::DoNotOptimize(objects);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SweepSmallFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
