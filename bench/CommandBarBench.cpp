// What the command bar's providers cost on the main thread: one keystroke's questions to all of them with
// full stores (5,000 applications, 500 clipboard entries of 10 KB, 1,000 snippets, 30 web searches), the
// application index rebuilt on its worker while the main thread goes on answering, and one copy recorded
// into a full clipboard history.
#include "AllocationCounter.h"
#include "Percentiles.h"

#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/CalculatorService.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/WebSearchService.h"
#include "core/Log.h"
#include "support/FakeEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace tevu;

namespace {

// Processor time the calling thread has used, in milliseconds. Unlike a wall clock, it leaves out
// time when the thread was not running: tv_sec 2 and tv_nsec 500000 give 2000 + 0.5 = 2000.5 ms.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using tevu::bench::percentile;

const QStringList words{
    "Studio",  "Code",   "Editor",  "Player", "Viewer",   "Manager", "Browser", "Terminal", "Office",  "Writer",
    "Photo",   "Music",  "Video",   "Mail",   "Calendar", "Notes",   "Maps",    "Weather",  "Clock",   "System",
    "Monitor", "Disk",   "Network", "Print",  "Scanner",  "Font",    "Color",   "Sound",    "Game",    "Chess",
    "Draw",    "Paint",  "Sheet",   "Slide",  "Book",     "Reader",  "Chat",    "Voice",    "Remote",  "Backup",
    "Archive", "Search", "Tweak",   "Power",  "Battery",  "Wallet",  "Key",     "Vault",    "Console", "Debug"};

// Picks count words from the list, with repeats allowed, and joins them with single spaces. Every
// caller passes a generator with a fixed seed, so each run builds the same stores.
QString phrase(QRandomGenerator& random, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[random.bounded(int(words.size()))];
    return parts.join(u' ');
}

// 5,000 desktop entries in an $XDG_DATA_HOME of their own, with generic names and keywords.
void writeApplications(const QString& dataHome, int count)
{
    QRandomGenerator random(17);
    const QString folder = dataHome + QStringLiteral("/applications");
    QDir().mkpath(folder);
    // If a file cannot be opened, the function stops there, and fewer than count entries exist.
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/org.example.app%1.desktop").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Each arg fills the lowest placeholder left, at every place it occurs. The first phrase
        // fills %1. The index fills %2 in Name, Exec and Icon, so every Name ends in a unique
        // number. The last three phrases fill %3, %4 and %5.
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1 %2\nGenericName=%3\nKeywords=%4;%5;\n"
                                  "Exec=app%2 %U\nIcon=app%2\n")
                       .arg(phrase(random, 2))
                       .arg(i)
                       .arg(phrase(random, 2), phrase(random, 1), phrase(random, 1))
                       .toUtf8());
    }
}

// The stores filled as the benchmark asks: every provider with its full list.
struct FullStores {
    // The entries live here and are removed when the stores are destroyed.
    QTemporaryDir applications;
    // These are read as the members are built, before the constructor body changes the variables,
    // and the destructor puts them back.
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    test::FakeEnvironment env;

    FullStores()
    {
        writeApplications(applications.path(), 5000);
        qputenv("XDG_DATA_HOME", QFile::encodeName(applications.path()));
        // XDG_DATA_DIRS names a folder under the temporary one that is never created.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(applications.path() + QStringLiteral("/none")));

        QRandomGenerator random(29);
        QList<Snippet> snippets;
        // 1,000 snippets, each with its own ";sN" text (";s0" to ";s999"), a 30-word phrase and a
        // 2-word phrase.
        for (int i = 0; i < 1000; ++i) {
            snippets.append({QUuid::createUuid(), QStringLiteral(";s%1").arg(i), phrase(random, 30),
                             phrase(random, 2)});
        }
        env.preferences().setData(SnippetManager::storageKey, SnippetManager::encode(snippets));
        QList<WebSearchEngine> engines = WebSearchService::builtInEngines();
        // Ten extra engines with keywords k0 to k9 are added after the built-in ones.
        for (int i = 0; i < 10; ++i) {
            engines.append({QUuid::createUuid(), QStringLiteral("k%1").arg(i), phrase(random, 1),
                            QStringLiteral("https://search%1.example/?q=%s").arg(i), QStringLiteral("globe")});
        }
        env.preferences().setData(WebSearchService::storageKey, WebSearchService::encode(engines));

        QList<ClipboardItem> items;
        for (int i = 0; i < 500; ++i) {
            QString content;
            // Twelve-word sentences are added until the text reaches 10,000 characters, then it is
            // cut to exactly 10,000 UTF-16 units.
            while (content.size() < 10000)
                content += phrase(random, 12) + QStringLiteral(". ");
            content.truncate(10000);
            items.append({QUuid::createUuid(), content, env.clock().wallClock(), QStringLiteral("Editor")});
        }
        ClipboardHistoryService::shared().setItems(items);
        // Each shared service is created here, and the application index is waited for. The cost
        // of first use and of the first index build therefore falls outside every measurement.
        SnippetManager::shared();
        WebSearchService::shared();
        CalculatorService::shared();
        AppLaunchService::shared().waitForIndex();
    }

    ~FullStores()
    {
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }
};

// Time spent per provider, for the counters.
struct ProviderTimes {
    // Microseconds per call, one list per provider, filled only when askProviders is given this
    // struct.
    std::vector<double> calculator, webSearch, applications, clipboard, snippets;
};

// Runs ask and returns its result unchanged. Only when into is non-null does it append the elapsed
// time in microseconds: 12,500 ns is stored as 12.5.
template <typename F>
auto timed(std::vector<double>* into, F&& ask)
{
    QElapsedTimer timer;
    timer.start();
    auto result = ask();
    if (into)
        into->push_back(double(timer.nsecsElapsed()) / 1000.0);
    return result;
}

// What the router asks these providers for one typed text (the cuts are the router's).
int askProviders(const QString& typed, ProviderTimes* times = nullptr)
{
    const QString trimmed = typed.trimmed();
    const QString lowered = trimmed.toLower();
    int rows = 0;
    // The calculator's result is tested as a condition and adds one row when it converts to true.
    if (timed(times ? &times->calculator : nullptr, [&] { return CalculatorService::shared().evaluate(trimmed); }))
        ++rows;
    // A full match gives one row. Otherwise, text without a space offers up to 3 engines whose
    // keyword it begins. "yt rick astley" contains spaces, so if it is not a match it adds
    // nothing.
    rows += timed(times ? &times->webSearch : nullptr, [&] {
        if (WebSearchService::shared().match(trimmed))
            return 1;
        return trimmed.contains(u' ') ? 0 : int(WebSearchService::shared().enginesMatchingPrefix(trimmed, 3).size());
    });
    // The applications are searched only from two characters on, and at most 3 of their results
    // count as rows.
    if (lowered.size() >= 2) {
        rows += timed(times ? &times->applications : nullptr, [&] {
            return int(std::min<qsizetype>(3, AppLaunchService::shared().search(lowered).size()));
        });
    }
    // The clipboard is limited to 3 results and the snippets to 2 by the argument passed to
    // search.
    rows += timed(times ? &times->clipboard : nullptr,
                  [&] { return int(ClipboardHistoryService::shared().search(trimmed, 3).size()); });
    rows += timed(times ? &times->snippets : nullptr,
                  [&] { return int(SnippetManager::shared().search(trimmed, 2).size()); });
    return rows;
}

// Every prefix of a few things users type: names, a calculation, a conversion, a web search, text that
// matches nothing.
QStringList keystrokes()
{
    QStringList typed;
    for (const QString& text : {QStringLiteral("visual studio"), QStringLiteral("=12*(3+4)/7"),
                                QStringLiteral("5 km to mi"), QStringLiteral("yt rick astley"),
                                QStringLiteral("terminal"), QStringLiteral("quarterly budget xq"),
                                QStringLiteral("東京 café 🚀")}) {
        // Every prefix is asked: "terminal" gives 8 texts. Length counts UTF-16 units, so one
        // prefix of the last text ends in half of the emoji's surrogate pair.
        for (qsizetype length = 1; length <= text.size(); ++length)
            typed << text.left(length);
    }
    return typed;
}

void BM_OneKeystrokeAllProviders(benchmark::State& state)
{
    FullStores stores;
    const QStringList typed = keystrokes();
    std::vector<double> microseconds;
    long long allocations = 0;
    long long asked = 0;
    for (auto _ : state) {
        for (const QString& text : typed) {
            // The counter is global, so any operator new made anywhere in the program during the
            // call is included.
            const long long before = allocationCount();
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(askProviders(text));
            microseconds.push_back(double(timer.nsecsElapsed()) / 1000.0);
            allocations += allocationCount() - before;
            ++asked;
        }
    }
    state.counters["p50_us"] = percentile(microseconds, 0.50);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
    state.counters["max_us"] = percentile(microseconds, 1.0);
    // asked is 20 iterations times the number of prefixes, never zero, because the list of
    // prefixes is not empty.
    state.counters["allocs_per_key"] = double(allocations) / double(asked);

    // Each provider's share, asked once more per keystroke with a clock around each.
    ProviderTimes times;
    // A separate pass, after the main loop, so the clocks around each provider do not add to the
    // totals above.
    for (const QString& text : typed)
        askProviders(text, &times);
    state.counters["p99_calculator_us"] = percentile(times.calculator, 0.99);
    state.counters["p99_websearch_us"] = percentile(times.webSearch, 0.99);
    state.counters["p99_apps_us"] = percentile(times.applications, 0.99);
    state.counters["p99_clipboard_us"] = percentile(times.clipboard, 0.99);
    state.counters["p99_snippets_us"] = percentile(times.snippets, 0.99);
}
BENCHMARK(BM_OneKeystrokeAllProviders)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_IndexRebuild5000Entries(benchmark::State& state)
{
    FullStores stores;
    AppLaunchService& apps = AppLaunchService::shared();
    std::vector<double> rebuilds;
    double longestBlock = 0;  // wall time of one turn of the main loop: includes time the system gave to others
    double longestWork = 0;   // the main thread's own processor time in one turn
    for (auto _ : state) {
        QElapsedTimer rebuild;
        rebuild.start();
        // Starts the rebuild. The loop below runs until isIndexing turns false, which happens as
        // the main thread processes its events.
        apps.rebuildIndex();
        // The main thread goes on answering keystrokes and events while the worker builds; the swap arrives
        // as one of those events.
        QElapsedTimer step;
        while (apps.isIndexing()) {
            step.start();
            const double cpuBefore = threadCpuMilliseconds();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // A search in every turn, so the main thread's queries are measured while the worker
            // builds and the new index is swapped in.
            benchmark::DoNotOptimize(apps.search(QStringLiteral("studio")));
            longestBlock = std::max(longestBlock, double(step.nsecsElapsed()) / 1e6);
            longestWork = std::max(longestWork, threadCpuMilliseconds() - cpuBefore);
        }
        // Time from the request to the end of indexing, including every turn of the loop. The
        // median of the 10 rebuilds is reported.
        rebuilds.push_back(double(rebuild.nsecsElapsed()) / 1e6);
    }
    state.counters["rebuild_ms"] = percentile(rebuilds, 0.5);
    state.counters["max_main_block_ms"] = longestBlock;
    state.counters["max_main_work_ms"] = longestWork;
    // The size of the index after the last rebuild.
    state.counters["entries"] = apps.indexedCount();
}
BENCHMARK(BM_IndexRebuild5000Entries)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RecordOneCopyInto500x10KB(benchmark::State& state)
{
    FullStores stores;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    QRandomGenerator random(31);
    std::vector<double> mainThread;
    std::vector<double> written;
    for (auto _ : state) {
        QString copied;
        while (copied.size() < 10000)
            copied += phrase(random, 12) + QStringLiteral(". ");
        copied.truncate(10000);
        // The copied text is placed on the fake pasteboard as a string, for checkClipboard to
        // find.
        stores.env.platform().pasteboard->takeOver({{{PasteboardType::string, copied.toUtf8()}}}, 99);
        QElapsedTimer timer;
        timer.start();
        // main_thread_ms stops when checkClipboard returns. on_disk_ms uses the same timer after
        // waitForWrites, so it includes the main-thread part.
        history.checkClipboard();
        mainThread.push_back(double(timer.nsecsElapsed()) / 1e6);
        history.waitForWrites();
        written.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["main_thread_ms"] = percentile(mainThread, 0.5);
    state.counters["on_disk_ms"] = percentile(written, 0.5);
    // The size of the history after the 20 copies.
    state.counters["entries"] = double(history.items().size());
}
BENCHMARK(BM_RecordOneCopyInto500x10KB)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Every log line goes to a function that discards it.
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
