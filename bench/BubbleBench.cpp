// What showing the selection bubble costs once the selection is read: from filling it to its first frame on
// the screen of a real X server, with the panel built for this bubble (as every bubble once did) and with
// the panel the last bubble left ready. Qt Quick draws as the app would on this machine (its software
// renderer when there is no GPU).
// Run inside the desktop harness: scripts/harness/desktop run -- build/bench/bench_bubble
#include "Percentiles.h"
#include "app/QmlViews.h"
#include "selection/BubbleWindow.h"
#include "support/DesktopEnvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace tevu;

namespace {

// Shows the bubble and waits for its first frame; the milliseconds it took, or a negative value.
double showAndWaitForFrame(BubbleWindow& bubble)
{
    std::atomic<qint64> swappedAt{-1};
    QElapsedTimer timer;
    timer.start();
    if (!bubble.window())
        return -1;
    // The frame is reported from the render thread.
    const auto connection = QObject::connect(bubble.window(), &QQuickWindow::frameSwapped, bubble.window(),
                                             [&] { swappedAt.store(timer.nsecsElapsed()); }, Qt::DirectConnection);
    bubble.presentNearPointer(QStringLiteral("Grüße aus 東京 🙂"));
    const bool shown = QTest::qWaitFor([&] { return swappedAt.load() >= 0; }, 5000);
    QObject::disconnect(connection);
    return shown ? double(swappedAt.load()) / 1e6 : -1;
}

void measure(benchmark::State& state, bool reuse)
{
    test::DesktopEnvironment desktop;
    std::vector<double> milliseconds;
    BubbleWindow::prepare();
    for (auto _ : state) {
        // Holding the ready panel elsewhere makes the measured bubble build its own.
        std::unique_ptr<BubbleWindow> holder = reuse ? nullptr : std::make_unique<BubbleWindow>();
        auto bubble = std::make_unique<BubbleWindow>();
        const double shown = showAndWaitForFrame(*bubble);
        if (shown < 0) {
            state.SkipWithError("the bubble never reached the screen");
            return;
        }
        state.SetIterationTime(shown / 1000.0);
        milliseconds.push_back(shown);
        bubble->orderOut();
        bubble.reset();
        holder.reset();
        QTest::qWait(50);  // the server unmaps it before the next one
    }
    bench::reportPercentiles(state, milliseconds);
}

void BM_BubbleOnScreen_NewPanel(benchmark::State& state)
{
    measure(state, false);
}
BENCHMARK(BM_BubbleOnScreen_NewPanel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_BubbleOnScreen_ReadyPanel(benchmark::State& state)
{
    measure(state, true);
}
BENCHMARK(BM_BubbleOnScreen_ReadyPanel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    chooseSceneGraphRenderer();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
