// The browser's grid: a file of 100,001 objects opened in the window
// (offscreen), then a small file, so that the grid is filled and emptied
// again; the same two loads through the reader alone are the yardstick.
// Interleaved, with medians:
//   build/bench/bench_browser --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "browser/form1.h"
#include "bench_dir.h"
#include "fake_services.h"
#include "krz_fixture.h"
#include "offscreen_benchmarks.h"
#include "windows/toolkit/drives.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kObjects = 100001;

const fs::path& Scratch()
{
    static const BenchDir dir("krz_browser_bench");
    return dir.path();
}

// BIG.KRZ with 100,001 objects and SMALL.KRZ with three, made once.
const fs::path& Drive()
{
    static const fs::path drive = [] {
        const fs::path root = Scratch() / "drive";
        fs::create_directories(root);
        std::vector<fixture::Object> objects;
        for (int i = 0; i < kObjects; ++i)
            objects.push_back({static_cast<std::uint16_t>(0x9000 + i % 1024), 24, "Object " + std::to_string(i)});
        fixture::WriteFile((root / "BIG.KRZ").string(), fixture::KrzBytes(fixture::Layout::single_block, objects));
        fixture::WriteFile((root / "SMALL.KRZ").string(),
                           fixture::KrzBytes(fixture::Layout::single_block, fixture::ThreeObjects()));
        return root;
    }();
    return drive;
}

void Show(Form1& form, const std::string& name)
{
    FileList* list = form.Controls().File;
    for (int i = 0; i < list->ListCount(); ++i)
        if (list->List(i) == name)
            list->setCurrentRow(i);
    form.FileClick();
    QCoreApplication::processEvents(); // the grid lays out and paints what it shows
}

void BM_WindowBigThenSmall(benchmark::State& state)
{
    FakeServices services;
    services.volumes = {{Drive().string(), {}}};
    Drives drives(services);
    Form1 form(services, drives, {});
    form.Load();
    form.show();
    form.Controls().Dir->SetPath(Drive().string());
    for (auto _ : state) {
        Show(form, "BIG.KRZ");
        if (form.Controls().OBJGrid->Rows() != kObjects + 1)
            state.SkipWithError("the big file is not shown whole");
        Show(form, "SMALL.KRZ");
    }
    if (!services.messages.isEmpty())
        state.SkipWithError(services.messages.front().toStdString().c_str());
    state.counters["rows"] = form.Controls().OBJGrid->Rows();
}
BENCHMARK(BM_WindowBigThenSmall)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ReaderBigThenSmall(benchmark::State& state)
{
    KRZFile krz;
    for (auto _ : state) {
        krz.Load((Drive() / "BIG.KRZ").string());
        benchmark::DoNotOptimize(krz.OBJCount);
        krz.Load((Drive() / "SMALL.KRZ").string());
        benchmark::DoNotOptimize(krz.OBJCount);
    }
}
BENCHMARK(BM_ReaderBigThenSmall)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
