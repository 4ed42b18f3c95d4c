// What the keyword expansion costs per key press typed in another application, with 1,000 snippets: time
// and heap allocations per key, from the global key monitor's delivery to the snippet store's handler, for
// ordinary prose and for the worst case of a long word begun by ";" that matches no keyword.
#include "HeapCounter.h"

#include "commandbar/providers/SnippetManager.h"
#include "core/Log.h"
#include "support/FakeEnvironment.h"

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace tevu;

namespace {

QList<InputEvent> keysOf(const QString& text)
{
    QList<InputEvent> keys;
    for (QChar character : text) {
        InputEvent event;
        event.type = InputEvent::Type::keyDown;
        event.key.keyCode = character == u' ' ? KeyCode::space : KeyCode::a;
        event.key.characters = QString(character);
        event.key.charactersIgnoringModifiers = event.key.characters;
        keys << event;
    }
    return keys;
}

void typeInto(benchmark::State& state, const QString& text)
{
    test::FakeEnvironment env;
    QList<Snippet> snippets;
    for (int i = 0; i < 1000; ++i)
        snippets.append({QUuid::createUuid(), QStringLiteral(";snip%1").arg(i), QStringLiteral("Text %1").arg(i),
                         QStringLiteral("Snippet %1").arg(i)});
    env.preferences().setData(SnippetManager::storageKey, SnippetManager::encode(snippets));
    SnippetManager& manager = SnippetManager::shared();
    manager.startGlobalMonitoring();
    FakeInputMonitor& monitor = *env.platform().inputMonitor;
    const QList<InputEvent> keys = keysOf(text);

    long long allocations = 0;
    for (auto _ : state) {
        const long long before = heap::allocations();
        for (const InputEvent& key : keys)
            monitor.simulate(key);
        allocations += heap::allocations() - before;
    }
    // An expansion would type keys: none of these words is a keyword.
    env.clock().advance(Duration(100));
    const long long fired = env.platform().keySynth->posted.size();
    state.SetItemsProcessed(state.iterations() * keys.size());
    state.counters["allocations_per_key"] = double(allocations) / double(state.iterations() * keys.size());
    state.counters["fired"] = double(fired);
    state.counters["ns_per_key"] =
        benchmark::Counter(double(state.iterations() * keys.size()), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_ProsePerKey(benchmark::State& state)
{
    typeInto(state, QStringLiteral("The quick brown fox jumps over the lazy dog, then writes a short note; "
                                   "see you at noon. "));
}

void BM_LongSemicolonWordPerKey(benchmark::State& state)
{
    typeInto(state, QStringLiteral(";") + QString(69, u'q') + u' ');
}

BENCHMARK(BM_ProsePerKey);
BENCHMARK(BM_LongSemicolonWordPerKey);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
