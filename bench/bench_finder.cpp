// The find window against its goal: at most 100 ms from a keystroke to the
// table that shows its search, at 1,000,000 objects (the catalogue of
// bench_catalogue's tree: 200,000 files, 40,000 distinct sets of objects on
// five "discs"). The window runs offscreen in this process, its search on
// its own thread as in the program; each benchmark types the last letter of
// a text whose letters before it have been typed (and shown) untimed, and
// times the keystroke until the table shows what that search found. Words
// typed as a user types them, a letter at a time; a text in no name; a type
// filter, with a text and alone; and a whole word typed at once, each key
// ending the search before.
//
// `./dev bench` runs it with interleaved repetitions; compare the medians.
#include "catalogue_tree.h"
#include "fake_services.h"
#include "finder/finder.h"
#include "finder/found_table_model.h"
#include "offscreen_benchmarks.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// One window for every benchmark, its catalogue opened by a first search.
Finder& Window()
{
    static FakeServices services;
    static const std::unique_ptr<Finder> finder = [] {
        FinderSettings settings;
        settings.catalogue = catalogue_tree::Catalogue(KRZ_BINARY);
        auto window = std::make_unique<Finder>(services, settings);
        window->show();
        return window;
    }();
    return *finder;
}

void WaitForTheTable(Finder& finder)
{
    while (finder.Searching())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(); // the table lays out and paints what it shows
}

// The text's letters but the last typed and shown, then the last one timed.
void BM_Keystroke(benchmark::State& state, const std::string& text, const char* type)
{
    Finder& finder = Window();
    const FinderControls& c = finder.Controls();
    c.ObjectType->setCurrentIndex(type ? c.ObjectType->findText(type) : 0);
    const QString all = QString::fromStdString(text);
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.FindText->setText(all.chopped(1));
        WaitForTheTable(finder);
        state.ResumeTiming();
        c.FindText->insert(all.right(1));
        WaitForTheTable(finder);
        shown = static_cast<std::size_t>(finder.Model().rowCount());
    }
    state.counters["rows"] = static_cast<double>(shown);
}

// The whole word at once, a key after the other without waiting: each
// search ends the one before; timed until the last one's table.
void BM_WordTypedAtOnce(benchmark::State& state, const std::string& word)
{
    Finder& finder = Window();
    const FinderControls& c = finder.Controls();
    c.ObjectType->setCurrentIndex(0);
    for (auto _ : state) {
        state.PauseTiming();
        c.FindText->clear();
        WaitForTheTable(finder);
        state.ResumeTiming();
        for (const char letter : word)
            c.FindText->insert(QString(QChar(letter)));
        WaitForTheTable(finder);
    }
}

// A type chosen with no text: the first objects of that type.
void BM_TypeChosen(benchmark::State& state, const char* type)
{
    Finder& finder = Window();
    const FinderControls& c = finder.Controls();
    c.FindText->clear();
    for (auto _ : state) {
        state.PauseTiming();
        c.ObjectType->setCurrentIndex(0);
        WaitForTheTable(finder);
        state.ResumeTiming();
        c.ObjectType->setCurrentIndex(c.ObjectType->findText(type));
        WaitForTheTable(finder);
    }
}

} // namespace

// Each iteration types its letters before the timed one untimed too: a
// count of iterations, not a time, bounds a run.
constexpr int kKeystrokes = 20;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    catalogue_tree::Catalogue(KRZ_BINARY);
    for (const std::string word : {"choir", "violin"})
        for (std::size_t letters = 1; letters <= word.size(); ++letters) {
            const std::string text = word.substr(0, letters);
            benchmark::RegisterBenchmark(("Keystroke/" + text).c_str(), BM_Keystroke, text, nullptr)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(kKeystrokes);
        }
    benchmark::RegisterBenchmark("Keystroke/qqq", BM_Keystroke, std::string("qqq"), nullptr)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kKeystrokes);
    benchmark::RegisterBenchmark("Keystroke/pia of type Program", BM_Keystroke, std::string("pia"), "Program")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kKeystrokes);
    benchmark::RegisterBenchmark("TypeChosen/Sample", BM_TypeChosen, "Sample")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kKeystrokes);
    benchmark::RegisterBenchmark("WordTypedAtOnce/violin", BM_WordTypedAtOnce, std::string("violin"))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kKeystrokes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
