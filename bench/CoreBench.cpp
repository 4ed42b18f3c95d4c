// The runtime's own overhead: what every timer and every preference read costs.
#include "core/Preferences.h"
#include "core/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tevu;
using namespace std::chrono_literals;

// Arg(1) times one timer per iteration and Arg(1000) a thousand at once, their delays cycling
// through fifty values from zero.
static void scheduleAndFire(benchmark::State& state)
{
    VirtualScheduler clock;
    int fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            clock.after(Duration(i % 50), [&] { ++fired; });
        // The advance comes after all timers are scheduled, so each iteration times scheduling and
        // firing together.
        clock.advance(100ms);
    }
    // Reading the counter keeps the callbacks' work observable to the compiler.
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(scheduleAndFire)->Arg(1)->Arg(1000);

static void preferenceReadFromFile(benchmark::State& state)
{
    QTemporaryDir dir;
    // The file lives in a temporary folder that is removed when dir is destroyed, and the one
    // value is written before the loop so every read finds the same key.
    auto prefs = Preferences::openFile(dir.filePath(QStringLiteral("tevu.ini")));
    prefs->setDouble(QStringLiteral("voiceAnalytics_totalWords"), 1234.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs->doubleValue(QStringLiteral("voiceAnalytics_totalWords")));
}
BENCHMARK(preferenceReadFromFile);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
