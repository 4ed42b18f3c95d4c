// What one streamed update of a long answer costs in the answer renderer: the time from the moment the panel
// hands the view the answer so far to the moment the web engine has painted the frame that shows it, and the
// part of it that the page's script takes to render the markdown, formulas and code. The answer has 2,000
// words, 20 formulas and 5 code blocks; updates are measured a quarter, half-way and at the end of it.
// Also the memory the web engine adds: resident memory of the program and its helper processes before the
// first view exists (what an idle tevu holds) and once its page has loaded.
// Runs in a window on the harness's desktop: scripts/harness/desktop run -- build/bench/bench_answer_render
#include "Percentiles.h"
#include "support/EventLoopWait.h"
#include "support/FakeEnvironment.h"
#include "web/PageFixture.h"
#include "web/SpareAnswerView.h"
#include "web/WebEngineSetup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <chrono>
#include <memory>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int totalWords = 2000;
constexpr int formulas = 20;
constexpr int codeBlocks = 5;

const QStringList vocabulary = {
    QStringLiteral("the"),      QStringLiteral("integral"), QStringLiteral("converges"), QStringLiteral("because"),
    QStringLiteral("each"),     QStringLiteral("term"),     QStringLiteral("is"),        QStringLiteral("bounded"),
    QStringLiteral("by"),       QStringLiteral("a"),        QStringLiteral("geometric"), QStringLiteral("series"),
    QStringLiteral("**which**"), QStringLiteral("`sums`"),  QStringLiteral("to"),        QStringLiteral("one"),
};

QString formula(int n)
{
    if (n % 2 == 0)
        return QStringLiteral("\n\n$$\\int_0^{%1} \\frac{x^2}{1+x^{%1}}\\,dx = \\sum_{k=0}^{\\infty} "
                              "\\frac{(-1)^k}{%1k+3}$$\n\n")
            .arg(n + 2);
    return QStringLiteral(" $e^{i\\pi %1} + \\sqrt{%1} = \\alpha_%1$ ").arg(n + 1);
}

QString codeBlock(int n)
{
    return QStringLiteral("\n\n```python\ndef series_%1(terms):\n    total = 0.0\n    for k in range(terms):\n"
                          "        total += (-1) ** k / (2 * k + 1)\n    return 4 * total  # pi, slowly\n```\n\n")
        .arg(n);
}

// Paragraphs of words with the formulas and code blocks spread evenly through them, and one table.
QString longAnswer()
{
    QString text = QStringLiteral("## The series\n\n");
    const int formulaEvery = totalWords / formulas;
    const int codeEvery = totalWords / codeBlocks;
    for (int word = 0; word < totalWords; ++word) {
        text += vocabulary[word % vocabulary.size()] + QLatin1Char(' ');
        if (word % 60 == 59)
            text += QStringLiteral("\n\n");
        if (word % formulaEvery == formulaEvery / 2)
            text += formula(word / formulaEvery);
        if (word % codeEvery == codeEvery - 1)
            text += codeBlock(word / codeEvery);
        if (word == totalWords / 2)
            text += QStringLiteral("\n\n| k | term |\n|---|---|\n| 0 | 1 |\n| 1 | -1/3 |\n| 2 | 1/5 |\n\n");
    }
    return text;
}

// Resident kilobytes of a process, and its parent's id, from /proc.
struct ProcessMemory {
    qint64 residentKb = 0;
    qint64 parent = 0;
};

ProcessMemory processMemory(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    ProcessMemory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    static const QRegularExpression field(QStringLiteral(R"(^(VmRSS|PPid):\s+(\d+))"),
                                          QRegularExpression::MultilineOption);
    for (auto match = field.globalMatch(QString::fromLatin1(status.readAll())); match.hasNext();) {
        const auto found = match.next();
        (found.captured(1) == QLatin1String("VmRSS") ? memory.residentKb : memory.parent) =
            found.captured(2).toLongLong();
    }
    return memory;
}

// This program and every process below it (the web engine's zygote and renderers), in megabytes.
double residentMegabytesWithHelpers()
{
    QHash<qint64, ProcessMemory> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            all.insert(pid, processMemory(entry));
    }
    QSet<qint64> ours{QCoreApplication::applicationPid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!ours.contains(it.key()) && ours.contains(it->parent)) {
                ours.insert(it.key());
                grew = true;
            }
        }
    }
    qint64 kilobytes = 0;
    for (qint64 pid : ours)
        kilobytes += all.value(pid).residentKb;
    return kilobytes / 1024.0;
}

const QString shortAnswer = QStringLiteral("The **sum** is $\\frac{\\pi}{4}$, as `series(1000)` shows — 日本語 🎉");

// Sends text to a loaded page and waits until the engine has painted the frame that shows it.
bool paintAnswer(MathWebView& view, const QString& text, QString& lastMessage)
{
    lastMessage.clear();
    view.updateContent(text, true);
    view.evaluateJavaScript(QStringLiteral(
        "requestAnimationFrame(function () { requestAnimationFrame(function () { console.log('painted'); }); });"));
    return waitUntil([&] { return lastMessage.startsWith(QLatin1String("painted ")); }, 60000);
}

// Waits for a panel's view to load its page (made before, or loading still) and paints a short answer in it.
bool loadAndPaint(MathWebView& view)
{
    QString lastMessage;
    QObject listener;
    QObject::connect(&view, &MathWebView::pageConsoleMessage, &listener,
                     [&](const QString& message) { lastMessage = message; });
    return waitUntil([&] { return view.isPageLoaded; }, 60000) && paintAnswer(view, shortAnswer, lastMessage);
}

// The panels' own engine, as the app's: the view kept ready is made by it.
QQmlEngine& panelEngine()
{
    static QQmlEngine* engine = new QQmlEngine(QCoreApplication::instance());
    return *engine;
}

struct Renderer;
std::unique_ptr<Renderer> shared;  // gone before the application object

// The page and the answer are made once: each page load starts a renderer process.
struct Renderer {
    PageFixture page{{650, 314}};
    QString answer = longAnswer();
    QString lastMessage;
    // When the view existed, its page not yet asked for: the engine's libraries loaded and the engine started.
    std::chrono::steady_clock::time_point viewMade = std::chrono::steady_clock::now();

    Renderer()
    {
        QObject::connect(&page.view(), &MathWebView::pageConsoleMessage,
                         [this](const QString& message) { lastMessage = message; });
        page.view().preloadTemplate(true);
        if (!page.waitForLoads())
            qFatal("the answer page did not load");
        // The page's own render, timed inside the page around the function the view calls.
        page.evaluate(QStringLiteral(
            "var renderedContent = setContent; var lastRenderMs = 0;"
            "setContent = function (markdown) { var start = performance.now(); renderedContent(markdown);"
            " lastRenderMs = performance.now() - start; };"));
    }
};

Renderer& renderer()
{
    if (!shared)
        shared = std::make_unique<Renderer>();
    return *shared;
}

}  // namespace

// Memory before the first view and after its page has loaded, and the time that first load takes. It runs
// first, while no view exists yet. QT_QUICK_BACKEND=software draws as tevu does where there is no GPU.
static void engineMemory(benchmark::State& state)
{
    const bool hadView = shared != nullptr;
    const double before = residentMegabytesWithHelpers();
    const auto start = std::chrono::steady_clock::now();
    renderer();
    const double firstPageMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double after = residentMegabytesWithHelpers();
    const bool painted = paintAnswer(shared->page.view(), shortAnswer, shared->lastMessage);
    const double firstAnswerMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
    }
    if (!painted)
        state.SkipWithError("the first answer was not painted");
    if (hadView)
        state.SkipWithError("a view existed already: run this benchmark first");
    state.counters["idle_MB"] = before;
    state.counters["with_engine_MB"] = after;
    // The first view, from nothing of the engine loaded to its page ready (what the first answer panel waits).
    state.counters["first_page_ms"] = firstPageMs;
    // Of it, the view's creation: the engine's libraries loaded with its QML module, and the engine started.
    state.counters["first_view_ms"] =
        std::chrono::duration<double, std::milli>(shared->viewMade - start).count();
    // The same with a short answer painted in it: the first panel's first answer, once the model sent it.
    state.counters["first_answer_ms"] = firstAnswerMs;
}
BENCHMARK(engineMemory)->Iterations(1);

// The first panel when its view was made ready as the user began a spoken question (the engine not loaded
// before): the question arrives range(0) ms after that (the words spoken and transcribed), and the figure is
// from then until a short answer is painted. Only run alone, with the engine not yet loaded:
// --benchmark_filter=firstPanelWarmedAhead
static void firstPanelWarmedAhead(benchmark::State& state)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (shared || !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("libQt6WebEngine")) {
        for (auto _ : state) {
        }
        state.SkipWithError("the web engine is loaded already: run this benchmark alone");
        return;
    }
    FakeEnvironment environment;
    const auto warmed = std::chrono::steady_clock::now();
    SpareAnswerView::warm(panelEngine(), true);
    const double warmMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - warmed).count();
    waitUntil([&] { return std::chrono::steady_clock::now() - warmed >= std::chrono::milliseconds(state.range(0)); },
              60000);
    QQuickWindow window;
    window.resize(650, 314);
    window.setColor(Qt::black);
    window.show();
    const auto question = std::chrono::steady_clock::now();
    std::unique_ptr<MathWebView> view = SpareAnswerView::take(panelEngine(), window.contentItem(), true);
    const bool painted = loadAndPaint(*view);
    const double answerMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - question).count();
    for (auto _ : state) {
    }
    if (!painted)
        state.SkipWithError("the answer was not painted");
    // What the warm-up holds the main thread (the engine's libraries loaded and started).
    state.counters["warm_call_ms"] = warmMs;
    state.counters["question_to_answer_ms"] = answerMs;
    state.counters["with_engine_MB"] = residentMegabytesWithHelpers();
    view.reset();
    SpareAnswerView::discard();
}
BENCHMARK(firstPanelWarmedAhead)->Arg(600)->Arg(1000)->Arg(3000)->Iterations(1);

// A panel after the first: a new view (the engine is loaded and running by now), its page loaded and a short
// answer painted, from the view's creation, as a panel opened for a question waits for it.
static void laterPanelToPaintedAnswer(benchmark::State& state)
{
    renderer();  // the engine is running
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PageFixture page{{650, 314}};
        QString lastMessage;
        QObject::connect(&page.view(), &MathWebView::pageConsoleMessage,
                         [&](const QString& message) { lastMessage = message; });
        page.view().preloadTemplate(true);
        if (!page.waitForLoads() || !paintAnswer(page.view(), shortAnswer, lastMessage)) {
            state.SkipWithError("the answer was not painted");
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
    }
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(laterPanelToPaintedAnswer)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// A panel after the first as tevu opens it: it takes the view kept ready (range(0) = 1: its page loaded, as
// when the panel before was open for a while; 0: its page just started loading, as when panels follow each
// other at once) and a short answer is painted in it, from the moment the panel asks for its view.
static void laterPanelFromSpare(benchmark::State& state)
{
    renderer();  // the engine is running
    const bool waitForTheSpare = state.range(0) == 1;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        SpareAnswerView::warm(panelEngine(), true);
        if (waitForTheSpare && !waitUntil([] { return SpareAnswerView::spare()->isPageLoaded; }, 60000)) {
            state.SkipWithError("the spare page did not load");
            break;
        }
        QQuickWindow window;
        window.resize(650, 314);
        window.setColor(Qt::black);
        window.show();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<MathWebView> view = SpareAnswerView::take(panelEngine(), window.contentItem(), true);
        if (!loadAndPaint(*view)) {
            state.SkipWithError("the answer was not painted");
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
    }
    SpareAnswerView::discard();
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(laterPanelFromSpare)->Arg(1)->Arg(0)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Resident memory of the program and its helpers, with no panel open and no view kept ready, before and after
// 20 panels opened and closed in turn, each taking a view made ready for it: what closing a panel frees. Then
// the same with a view kept ready.
static void panelsOpenedAndClosed(benchmark::State& state)
{
    renderer();
    const auto cycle = [] {
        SpareAnswerView::warm(panelEngine(), true);
        waitUntil([] { return SpareAnswerView::spare()->isPageLoaded; }, 60000);
        QQuickWindow window;
        window.resize(650, 314);
        window.show();
        std::unique_ptr<MathWebView> view = SpareAnswerView::take(panelEngine(), window.contentItem(), true);
        view->updateContent(shortAnswer, true);
        waitUntil([&] { return view->isPageLoaded && !view->pendingMarkdown; }, 60000);
    };
    for (int settle = 0; settle < 3; ++settle)
        cycle();
    waitUntil([] { return false; }, 2000);  // the closed panels' renderers exit
    const double before = residentMegabytesWithHelpers();
    for (auto _ : state) {
        for (int panel = 0; panel < 20; ++panel)
            cycle();
    }
    waitUntil([] { return false; }, 2000);
    state.counters["before_MB"] = before;
    state.counters["after_20_MB"] = residentMegabytesWithHelpers();
    // What the view kept ready holds while no panel is open (its renderer process above all).
    SpareAnswerView::warm(panelEngine(), true);
    waitUntil([] { return SpareAnswerView::spare()->isPageLoaded; }, 60000);
    waitUntil([] { return false; }, 1000);
    state.counters["with_spare_MB"] = residentMegabytesWithHelpers();
    SpareAnswerView::discard();
}
BENCHMARK(panelsOpenedAndClosed)->Iterations(1);

// One update with the first range(0) percent of the answer, from the call to the painted frame. The page says
// it has painted from inside the frame after the one that shows the update, so every figure holds up to two
// frame intervals of waiting (about 33 ms at 60 Hz): the row of a tiny answer (1 %) shows that floor.
static void updateToPaintedFrame(benchmark::State& state)
{
    Renderer& r = renderer();
    const QString text = r.answer.left(r.answer.size() * state.range(0) / 100);
    double scriptMs = 0;
    for (auto _ : state) {
        r.page.view().updateContent(text.chopped(1), true);  // a different text each time, as in a stream
        r.lastMessage.clear();
        const auto start = std::chrono::steady_clock::now();
        r.page.view().updateContent(text, true);
        r.page.view().evaluateJavaScript(QStringLiteral(
            "requestAnimationFrame(function () { requestAnimationFrame(function () {"
            " console.log('painted ' + lastRenderMs); }); });"));
        if (!waitUntil([&] { return r.lastMessage.startsWith(QLatin1String("painted ")); }, 60000)) {
            state.SkipWithError("the page painted no frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        scriptMs += r.lastMessage.section(QLatin1Char(' '), 1, 1).toDouble();
    }
    state.counters["script_ms"] = benchmark::Counter(scriptMs, benchmark::Counter::kAvgIterations);
    state.counters["chars"] = text.size();
}
BENCHMARK(updateToPaintedFrame)->Arg(1)->Arg(25)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
