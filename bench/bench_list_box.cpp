// The sweep window's list: 32,701 lines appended to a visible list box, with
// pending events processed after every few lines as a sweep does. The same
// loop filling a plain vector is the yardstick. Interleaved, with medians:
//   build/bench/bench_list_box --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "offscreen_benchmarks.h"
#include "windows/toolkit/list_box.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

constexpr int kLines = 32701;
constexpr int kLinesPerYield = 6; // a file's line, its summary, a few objects

std::string Line(int i) { return "        " + std::to_string(i) + "\tProgram\tObject " + std::to_string(i); }

template <typename Append>
void Fill(Append append)
{
    for (int i = 0; i < kLines; ++i) {
        append(Line(i));
        if (i % kLinesPerYield == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

void BM_ListBoxAppend(benchmark::State& state)
{
    QWidget window;
    window.resize(660, 522);
    ListBox list(&window);
    list.SetGeometry(120, 720, 7692, 4368);
    window.show();
    for (auto _ : state) {
        list.Clear();
        Fill([&](std::string line) { list.AddItem(std::move(line)); });
    }
    state.counters["lines"] = list.ListCount();
}
BENCHMARK(BM_ListBoxAppend)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_VectorAppend(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (auto _ : state) {
        lines.clear();
        Fill([&](std::string line) { lines.push_back(std::move(line)); });
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
