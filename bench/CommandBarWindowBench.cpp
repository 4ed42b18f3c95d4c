// The command bar as the user meets it, with the providers' stores full (bench/CommandBarFixture.h): from
// Ctrl+Space reaching tevu to the bar's first painted frame, from a keystroke to the rows painted (the bar's
// deliberate 0.15 s pause before it asks the router is skipped on the virtual clock), and the heap after
// opening and closing the bar 200 times against the heap after the first time. Run it inside the desktop
// harness to measure on X11; elsewhere it draws offscreen.
#include "CommandBarFixture.h"
#include "Percentiles.h"

#include "commandbar/SpotlightWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

using namespace tevu;
using tevu::bench::CommandBarFixture;
using tevu::bench::percentile;

namespace {

// Runs the event loop until the window has shown a new frame (two seconds at most).
void waitForFrame(QQuickWindow* window, bool& painted)
{
    QElapsedTimer limit;
    limit.start();
    while (window && !painted && limit.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// What the hub does on Ctrl+Space with no bar open: a new bar, shown. Returns it once its first frame is on
// screen, with the milliseconds that took.
std::unique_ptr<SpotlightWindow> openBar(double* milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    auto bar = std::make_unique<SpotlightWindow>();
    bool painted = false;
    QObject::connect(bar->searchBarHostingView, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
    bar->show();
    waitForFrame(bar->searchBarHostingView, painted);
    if (milliseconds)
        *milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return bar;
}

void closeBar(std::unique_ptr<SpotlightWindow> bar)
{
    bar->closeWindow();
    bar.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_CtrlSpaceToFirstFrame(benchmark::State& state)
{
    CommandBarFixture fixture;
    std::vector<double> samples;
    for (auto _ : state) {
        double ms = 0;
        closeBar(openBar(&ms));
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["first_ms"] = samples.front();
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}
// Registered first: the first sample is the first bar of the run (its QML types loaded then).
BENCHMARK(BM_CtrlSpaceToFirstFrame)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeToRowsPainted(benchmark::State& state)
{
    CommandBarFixture fixture;
    std::unique_ptr<SpotlightWindow> bar = openBar(nullptr);
    const QStringList typed = tevu::bench::keystrokes();
    std::vector<double> samples;
    for (auto _ : state) {
        for (const QString& text : typed) {
            const QVariantList drawnBefore = bar->barViewModel->rows();
            QElapsedTimer timer;
            timer.start();
            bar->barViewModel->setSearchText(text);
            fixture.env.clock().advance(SpotlightWindow::routeDelay);  // the pause itself is not measured
            bool painted = false;
            QQuickWindow* list = bar->suggestionsWindow;
            QMetaObject::Connection frames;
            if (list)
                frames = QObject::connect(list, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
            fixture.env.clock().advance(Duration{0});  // the router's rows delivered
            if (!list && bar->suggestionsWindow) {
                list = bar->suggestionsWindow;
                frames = QObject::connect(list, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
            }
            // Rows the list already draws (those beyond the eighth changed) need no new frame.
            if (list && list == bar->suggestionsWindow && bar->barViewModel->rows() != drawnBefore)
                waitForFrame(list, painted);
            QObject::disconnect(frames);
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The field emptied for the next round, as a new opening would find it.
        bar->show();
    }
    closeBar(std::move(bar));
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["max_ms"] = percentile(samples, 1.0);
    state.counters["keys"] = double(samples.size());
}
BENCHMARK(BM_KeystrokeToRowsPainted)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bytes the C library's allocator has handed out and not taken back.
double heapInUseKb()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / 1024;
}

// The process's resident memory.
double residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024;
}

void BM_OpenAndClose200Times(benchmark::State& state)
{
    CommandBarFixture fixture;
    for (auto _ : state) {
        auto once = [&fixture] {
            std::unique_ptr<SpotlightWindow> bar = openBar(nullptr);
            bar->barViewModel->setSearchText(QStringLiteral("lock"));
            fixture.env.clock().advance(SpotlightWindow::routeDelay);
            fixture.env.clock().advance(Duration{0});
            QCoreApplication::processEvents();
            closeBar(std::move(bar));
        };
        once();
        const double heapFirst = heapInUseKb();
        const double residentFirst = residentKb();
        const qsizetype windowsFirst = QGuiApplication::allWindows().size();
        for (int i = 1; i < 200; ++i)
            once();
        state.counters["heap_after_first_kb"] = heapFirst;
        state.counters["heap_grown_kb"] = heapInUseKb() - heapFirst;
        state.counters["rss_after_first_kb"] = residentFirst;
        state.counters["rss_grown_kb"] = residentKb() - residentFirst;
        state.counters["windows_left"] = double(QGuiApplication::allWindows().size() - windowsFirst);
    }
}
BENCHMARK(BM_OpenAndClose200Times)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
