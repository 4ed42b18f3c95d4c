// One keystroke through the command bar's router with full stores: 5,000 desktop entries, 500 clipboard
// entries of 10 KB, 1,000 snippets, 30 web searches and 100 running windows; every provider asked, the rows
// ranked and cut. The data comes from bench/commandbar_fixture.py (TEVU_COMMANDBAR_FIXTURE names a folder
// it wrote; otherwise the benchmark runs it into a temporary folder), so other launchers can be fed the same.
#include "Percentiles.h"
#include "AllocationCounter.h"

#include "commandbar/SpotlightCommandRouter.h"
#include "platform/fake/FakePlatform.h"
#include "support/FakeEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tevu;

namespace {

using tevu::bench::percentile;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture {
    QTemporaryDir generated;
    QString folder;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    test::FakeEnvironment env;

    Fixture()
    {
        folder = qEnvironmentVariable("TEVU_COMMANDBAR_FIXTURE");
        if (folder.isEmpty()) {
            folder = generated.path();
            QProcess::execute(QStringLiteral("python3"), {QStringLiteral(TEVU_COMMANDBAR_FIXTURE_SCRIPT), folder});
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(folder + QStringLiteral("/none")));

        env.preferences().setData(SnippetManager::storageKey, readAll(folder + QStringLiteral("/snippets.json")));
        QList<WebSearchEngine> engines = WebSearchService::builtInEngines();
        for (int i = 0; i < 10; ++i)
            engines.append({QUuid::createUuid(), QStringLiteral("k%1").arg(i), QStringLiteral("Search %1").arg(i),
                            QStringLiteral("https://search%1.example/?q=%s").arg(i), QStringLiteral("globe")});
        env.preferences().setData(WebSearchService::storageKey, WebSearchService::encode(engines));
        const auto clips = ClipboardHistoryService::decode(readAll(folder + QStringLiteral("/clipboard-history.json")));
        if (const auto* items = std::get_if<QList<ClipboardItem>>(&clips))
            ClipboardHistoryService::shared().setItems(*items);
        for (int i = 0; i < 100; ++i)
            env.platform().runningApplications->add(1000 + i, QStringLiteral("Window %1 System").arg(i),
                                                    QStringLiteral("org.example.window%1").arg(i));
        SnippetManager::shared();
        WebSearchService::shared();
        CalculatorService::shared();
        QuickActionsService::shared();
        QuickNotesService::shared();
        AppLaunchService::shared().waitForIndex();
    }

    ~Fixture()
    {
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }
};

// A realistic typing sequence: every prefix of what the user types.
QStringList keystrokes()
{
    QStringList typed;
    for (const QString& text : {QStringLiteral("visual studio"), QStringLiteral("=12*(3+4)"), QStringLiteral("g cats"),
                                QStringLiteral(";sig"), QStringLiteral("kill wind"), QStringLiteral("東京 café 🙂"),
                                QStringLiteral("lock")}) {
        for (qsizetype length = 1; length <= text.size(); ++length)
            typed << text.left(length);
    }
    return typed;
}

void BM_RouterSearchPerKeystroke(benchmark::State& state)
{
    Fixture fixture;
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
