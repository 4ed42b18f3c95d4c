// The answer panel as a user meets it: from the question (the panel asked for, as the hub asks for it, grown out
// of the pill) to the panel's first frame on screen, and to the model's short answer painted in it. A
// signed-in user, Groq on loopback answering at once. The first panel of a run loads the web engine; later
// ones find it running, with or without a view kept ready.
// Runs in the harness's desktop (firstPanel first, before anything has loaded the engine):
//   QT_QUICK_BACKEND=software scripts/harness/desktop run -- build/bench/bench_answer_panel
#include "Percentiles.h"
#include "selection/AnswerFixture.h"
#include "selection/AssistantViewModel.h"
#include "support/DesktopEnvironment.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"
#include "web/WebEngineSetup.h"

#include "app/Appearance.h"
#include "app/QmlViews.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>

#include <chrono>
#include <optional>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString question = QStringLiteral("What does the series sum to?");
const QString shortAnswer = QStringLiteral("The **sum** is $\\frac{\\pi}{4}$, as `series(1000)` shows — 日本語 🎉");
const QRectF pill(860, 980, 200, 44);

struct PanelTimes {
    double panelMs = 0;
    double answerMs = 0;
};

// Waits for real events while the virtual clock keeps pace with real time: the panel grows as in the app.
bool waitInRealTime(AnswerFixture& f, const std::function<bool()>& done, int realMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    qint64 advanced = 0;
    return f.settle(
        [&] {
            const qint64 now = timer.elapsed();
            f.environment.clock().advance(Duration(now - advanced));
            advanced = now;
            return done();
        },
        realMs);
}

// One panel, from the question to its first frame and to the painted answer; nothing if it did not get there.
std::optional<PanelTimes> openPanel(AnswerFixture& f)
{
    f.groq.streamCompletion({shortAnswer});
    std::optional<double> panelMs;
    std::optional<double> paintedMs;
    const auto start = std::chrono::steady_clock::now();
    const auto sinceStart = [start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    AssistantWindow window(question, pill);
    QObject::connect(window.window(), &QQuickWindow::frameSwapped, window.window(),
                     [&] { panelMs = panelMs.value_or(sinceStart()); });
    window.animateFromPill(pill);
    if (!waitInRealTime(f, [&] { return panelMs.has_value(); })) {
        qWarning("bench_answer_panel: the panel drew no frame");
        return std::nullopt;
    }
    const auto answered = [&] {
        const MathWebView* view = window.mathWebView();
        return view && view->isPageLoaded && !view->pendingMarkdown && !window.viewModel().isStreaming()
               && window.viewModel().response() == shortAnswer;
    };
    if (!waitInRealTime(f, answered)) {
        qWarning() << "bench_answer_panel: no answer in the view; the model has" << window.viewModel().response();
        return std::nullopt;
    }
    MathWebView& view = *window.mathWebView();
    QObject::connect(&view, &MathWebView::pageConsoleMessage, &view, [&](const QString& message) {
        if (message.startsWith(QLatin1String("painted")))
            paintedMs = sinceStart();
    });
    view.evaluateJavaScript(QStringLiteral(
        "requestAnimationFrame(function () { requestAnimationFrame(function () { console.log('painted'); }); });"));
    if (!waitInRealTime(f, [&] { return paintedMs.has_value(); }))
        return std::nullopt;
    window.closePanel();
    return PanelTimes{*panelMs, *paintedMs};
}

struct DesktopAnswerFixture : AnswerFixture {
    DesktopAnswerFixture() { useDesktopPlatform(environment.environment()); }
};

}  // namespace

// The first panel of the run: the web engine loads with it.
static void firstPanel(benchmark::State& state)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly) || maps.readAll().contains("libQt6WebEngine")) {
        for (auto _ : state) {
        }
        state.SkipWithError("the web engine is loaded already: run this benchmark first");
        return;
    }
    DesktopAnswerFixture f;
    std::optional<PanelTimes> times;
    for (auto _ : state)
        times = openPanel(f);
    if (!f.signedInUser || !times) {
        state.SkipWithError("the panel did not paint its answer");
        return;
    }
    state.counters["panel_ms"] = times->panelMs;
    state.counters["answer_ms"] = times->answerMs;
    SpareAnswerView::discard();
}
BENCHMARK(firstPanel)->Iterations(1);

// Panels after the first, the engine running: range(0) = 0 without a view kept ready (as after five idle
// minutes), 1 with one whose page has loaded.
static void laterPanel(benchmark::State& state)
{
    DesktopAnswerFixture f;
    const bool withSpare = state.range(0) == 1;
    std::vector<double> panelMs;
    std::vector<double> answerMs;
    for (auto _ : state) {
        SpareAnswerView::discard();
        if (withSpare) {
            SpareAnswerView::warm(qmlEngine(), isDarkAppearance());
            if (!waitInRealTime(f, [] { return SpareAnswerView::spare() && SpareAnswerView::spare()->isPageLoaded; }))
                break;
        }
        const std::optional<PanelTimes> times = openPanel(f);
        if (!times) {
            state.SkipWithError("the panel did not paint its answer");
            break;
        }
        panelMs.push_back(times->panelMs);
        answerMs.push_back(times->answerMs);
        state.SetIterationTime(times->answerMs / 1000);
    }
    SpareAnswerView::discard();
    if (panelMs.empty())
        return;
    state.counters["panel_p50_ms"] = bench::percentile(panelMs, 0.5);
    state.counters["panel_p95_ms"] = bench::percentile(panelMs, 0.95);
    state.counters["answer_p50_ms"] = bench::percentile(answerMs, 0.5);
    state.counters["answer_p95_ms"] = bench::percentile(answerMs, 0.95);
}
BENCHMARK(laterPanel)->Arg(0)->Arg(1)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SpareAnswerView::discard();
    return 0;
}
