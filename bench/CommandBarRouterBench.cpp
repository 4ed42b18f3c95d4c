// One keystroke through the command bar's router with full stores: 5,000 desktop entries, 500 clipboard
// entries of 10 KB, 1,000 snippets, 30 web searches and 100 running windows; every provider asked, the rows
// ranked and cut. The data comes from bench/commandbar_fixture.py (TEVU_COMMANDBAR_FIXTURE names a folder
// it wrote; otherwise the benchmark runs it into a temporary folder), so other launchers can be fed the same.
#include "Percentiles.h"
#include "AllocationCounter.h"

#include "CommandBarFixture.h"

#include "commandbar/SpotlightCommandRouter.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tevu;

namespace {

using tevu::bench::percentile;
using tevu::bench::CommandBarFixture;
using tevu::bench::keystrokes;

void BM_RouterSearchPerKeystroke(benchmark::State& state)
{
    CommandBarFixture fixture;
    SpotlightCommandRouter& router = SpotlightCommandRouter::shared();
    const QStringList typed = keystrokes();
    std::vector<double> microseconds;
    long long allocations = 0;
    long long asked = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        for (const QString& text : typed) {
            const long long before = allocationCount();
            QElapsedTimer timer;
            timer.start();
            router.search(text, [&rows](const QList<SpotlightResultItem>& delivered) { rows += delivered.size(); });
            microseconds.push_back(double(timer.nsecsElapsed()) / 1000.0);
            allocations += allocationCount() - before;
            ++asked;
        }
    }
    benchmark::DoNotOptimize(rows);
    state.counters["p50_us"] = percentile(microseconds, 0.50);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
    state.counters["max_us"] = percentile(microseconds, 1.0);
    state.counters["allocs_per_key"] = double(allocations) / double(std::max(1LL, asked));
    state.counters["keys"] = double(asked);
}
BENCHMARK(BM_RouterSearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
