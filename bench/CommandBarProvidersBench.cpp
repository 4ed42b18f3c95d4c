// What the desktop providers cost on every keystroke of the command bar: the system commands' match, the
// quick actions' and the notes' recognition, and the running applications' filter, over the prefixes of a
// few typed queries, on the fake platform (thirty applications, two hundred notes).
#include "commandbar/providers/ProcessKillService.h"
#include "commandbar/providers/QuickActionsService.h"
#include "commandbar/providers/QuickNotesService.h"
#include "commandbar/providers/SystemCommand.h"
#include "support/FakeEnvironment.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace tevu;

namespace {

// Every prefix of each query, as typed key by key.
QStringList keystrokes()
{
    // Starting at length 1 leaves out the empty string, and the lengths count UTF-16 units, so the
    // emoji's two units give one prefix that ends inside that character.
    QStringList prefixes;
    for (const QString& query : {QStringLiteral("remind call mom at 5:30pm"), QStringLiteral("how does the internet work"),
                                 QStringLiteral("note Zoë's 会议 notes 🎉"), QStringLiteral("dark mode")}) {
        for (qsizetype length = 1; length <= query.size(); ++length)
            prefixes << query.first(length);
    }
    return prefixes;
}

// Each iteration matches every prefix once, lowercased first, so the items-processed rate set at
// the end reads as matches per keystroke.
void BM_SystemCommandMatching(benchmark::State& state)
{
    // The fake environment is built before any call and lives until the function returns, so every
    // match runs against it.
    test::FakeEnvironment env;
    const QStringList typed = keystrokes();
    for (auto _ : state) {
        for (const QString& text : typed)
            benchmark::DoNotOptimize(SystemCommand::matching(text.toLower()));
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
}

void BM_QuickActionsAndNotes(benchmark::State& state)
{
    test::FakeEnvironment env;
    // The two hundred notes are appended to the shared service's own list before timing starts, so
    // each call in the loop searches all of them.
    QuickNotesService& notes = QuickNotesService::shared();
    for (int i = 0; i < 200; ++i)
        notes.notes << NoteItem{QUuid::createUuid(), QStringLiteral("note number %1 with some words").arg(i), env.clock().wallClock()};
    const QStringList typed = keystrokes();
    for (auto _ : state) {
        for (const QString& text : typed) {
            // Trimmed once per prefix: the quick actions get the trimmed text, the notes get a
            // lowercased copy alongside it.
            const QString trimmed = text.trimmed();
            benchmark::DoNotOptimize(QuickActionsService::shared().actions(trimmed));
            benchmark::DoNotOptimize(notes.actions(trimmed.toLower(), trimmed));
        }
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
}

void BM_RunningApplicationsFilter(benchmark::State& state)
{
    test::FakeEnvironment env;
    // Every name starts with "Application", so each of the four prefixes below is a start of all
    // thirty names.
    for (int i = 0; i < 30; ++i)
        env.platform().runningApplications->add(1000 + i, QStringLiteral("Application %1").arg(i));
    const QStringList typed = {QStringLiteral("a"), QStringLiteral("ap"), QStringLiteral("app"), QStringLiteral("appl")};
    for (auto _ : state) {
        for (const QString& text : typed)
            benchmark::DoNotOptimize(ProcessKillService::shared().search(text));
    }
    state.SetItemsProcessed(state.iterations() * typed.size());
}

}  // namespace

BENCHMARK(BM_SystemCommandMatching)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickActionsAndNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningApplicationsFilter)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is chosen while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
