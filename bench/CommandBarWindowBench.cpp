// The command bar as the user meets it, with the providers' stores full (bench/CommandBarFixture.h): from
// Ctrl+Space reaching tevu to the bar's first painted frame, from a keystroke to the rows painted (the bar's
// deliberate 0.15 s pause before it asks the router is skipped on the virtual clock), the first query of
// each opening and the first one after start (a fresh process each time, the application index still
// being built), and the heap after opening and closing the bar 200 times against the heap after the first
// time. Run it inside the desktop harness to measure on X11; elsewhere it draws offscreen. The scene graph
// is the one tevu itself chooses (software without a GPU).
#include "CommandBarFixture.h"
#include "Percentiles.h"

#include "app/QmlViews.h"
#include "commandbar/SpotlightWindow.h"
#include "core/Log.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

using namespace tevu;
using tevu::bench::CommandBarFixture;
using tevu::bench::percentile;
using tevu::bench::reportPercentiles;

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
    // Let go once painted: the window outlives this frame of the stack (a closed bar leaves it to the next).
    const QMetaObject::Connection frames =
        QObject::connect(bar->searchBarHostingView, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
    bar->show();
    waitForFrame(bar->searchBarHostingView, painted);
    QObject::disconnect(frames);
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

// Waits for the list's next frame once a delivery changed what it draws; the milliseconds since `timer`.
double rowsPainted(SpotlightWindow& bar, const QElapsedTimer& timer)
{
    bool painted = false;
    QQuickWindow* list = bar.suggestionsWindow;
    if (list) {
        const QMetaObject::Connection frames =
            QObject::connect(list, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
        waitForFrame(list, painted);
        QObject::disconnect(frames);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The bar's own search for a text typed at once: from the end of the pause (the router asked) to its rows
// painted. The list's window appears with these rows.
double firstRowsPainted(CommandBarFixture& fixture, SpotlightWindow& bar, const QString& text)
{
    bar.barViewModel->setSearchText(text);
    fixture.env.clock().advance(SpotlightWindow::routeDelay - Duration{1});
    QElapsedTimer timer;
    timer.start();
    fixture.env.clock().advance(Duration{1});  // the router asked
    fixture.env.clock().advance(Duration{0});  // its rows delivered
    return rowsPainted(bar, timer);
}

// Each opening's first query: the list's window is shown for it.
void BM_FirstQueryOfAnOpening(benchmark::State& state)
{
    CommandBarFixture fixture;
    const QString name = fixture.applicationName(4242);
    std::vector<double> samples;
    for (auto _ : state) {
        std::unique_ptr<SpotlightWindow> bar = openBar(nullptr);
        const double ms = firstRowsPainted(fixture, *bar, name);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        closeBar(std::move(bar));
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_FirstQueryOfAnOpening)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// One start of tevu as the child process of BM_FirstQueryAfterStart: the application index building, the
// bar prepared as the app prepares it after its start, Ctrl+Space at once and the name of an application
// typed at once. Prints the milliseconds as name=value: Ctrl+Space to the first frame, the bar's search to
// its first rows painted and to the application's row painted (the index may still be building then).
int firstQueryAfterStart()
{
    CommandBarFixture fixture(CommandBarFixture::Index::building);
    const QString name = fixture.applicationName(4242);
    SpotlightWindow::prepare();
    double firstFrame = 0;
    std::unique_ptr<SpotlightWindow> bar = openBar(&firstFrame);
    const auto hasApplication = [&bar] {
        for (const SpotlightResultItem& row : bar->barViewModel->suggestions()) {
            if (row.kind() == SpotlightResultItem::Kind::appLaunch)
                return true;
        }
        return false;
    };
    const double rows = firstRowsPainted(fixture, *bar, name);
    const bool indexBuilding = !hasApplication();
    double applicationRows = rows;
    if (indexBuilding) {
        QElapsedTimer timer;
        timer.start();
        while (!hasApplication() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            fixture.env.clock().advance(Duration{0});
        }
        applicationRows = hasApplication() ? rows + rowsPainted(*bar, timer) : -1;
    }
    std::printf("first_frame_ms=%.3f rows_ms=%.3f application_rows_ms=%.3f index_building=%d\n", firstFrame, rows,
                applicationRows, int(indexBuilding));
    closeBar(std::move(bar));
    return 0;
}

// The first opening and the first query of a fresh tevu, again and again (a new process each time).
void BM_FirstQueryAfterStart(benchmark::State& state)
{
    std::map<QString, std::vector<double>> figures;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-query-after-start")});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError(("the fresh start did not finish: " + child.errorString()).toStdString().c_str());
            return;
        }
        double elapsed = 0;
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).simplified();
        for (const QString& pair : said.split(u' ', Qt::SkipEmptyParts)) {
            const QString key = pair.section(u'=', 0, 0);
            const double value = pair.section(u'=', 1).toDouble();
            figures[key].push_back(value);
            if (key == u"application_rows_ms")
                elapsed = value;
        }
        state.SetIterationTime(std::max(elapsed, 0.0) / 1000);
    }
    for (const auto& [key, values] : figures) {
        const std::string name = key.chopped(3).toStdString();  // without "_ms"
        if (!key.endsWith(QLatin1String("_ms")))
            continue;
        state.counters[name + "_p50_ms"] = percentile(values, 0.50);
        state.counters[name + "_p95_ms"] = percentile(values, 0.95);
    }
    const std::vector<double>& building = figures[QStringLiteral("index_building")];
    state.counters["index_still_building"] = double(std::count(building.begin(), building.end(), 1.0));
    const std::vector<double>& applications = figures[QStringLiteral("application_rows_ms")];
    state.counters["application_rows_missing"] = double(std::count(applications.begin(), applications.end(), -1.0));
}
BENCHMARK(BM_FirstQueryAfterStart)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    chooseSceneGraphRenderer();
    QGuiApplication app(argc, argv);
    setLogSink([](const QString&) {});
    if (argc > 1 && QByteArray(argv[1]) == "--first-query-after-start")
        return firstQueryAfterStart();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
