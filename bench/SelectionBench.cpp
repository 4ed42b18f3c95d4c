// What the selection engine's reads and the global monitors cost on a real X server: one read of another
// application's selected text through AT-SPI (a Qt field) and through PRIMARY (xterm), and one raw key
// event through the monitor (translation and delivery to a global monitor), with its allocations.
// Run inside the desktop harness: scripts/harness/desktop run -- build/bench/bench_selection
#include "HeapCounter.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/linux/X11InputMonitor.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/XTestKeys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>

#include <cstdio>

using namespace tevu;

namespace {

// Holds the fake desktop environment and its accessibility interface. main builds one on its stack
// for the whole run, so every benchmark shares one platform.
struct Desktop {
    test::DesktopEnvironment environment;
    Accessibility& accessibility = *environment.platform().accessibility;
};
// Set only between main's start of the run and its end. selectedText and rawKeyEvent dereference
// it, so they work only inside that window.
Desktop* desktop = nullptr;

// One read as the selection engine makes it: the focused element, then its selected text.
std::optional<QString> selectedText(qint64 pid)
{
    // The focused element is looked up with a 350 ms limit. Without an element the read is
    // nullopt, which never equals an expected string, so callers see it as a failed read.
    const AXResult<AccessibleElement> element = desktop->accessibility.focusedElement(pid, Duration(350));
    return element.value ? desktop->accessibility.selectedText(*element.value).value : std::nullopt;
}

bool selectionComesUp(qint64 pid, const QString& expected)
{
    // Retries for up to 10 s, since the selection made by the keys or clicks just sent may not be
    // readable at once.
    return QTest::qWaitFor([&] { return selectedText(pid) == std::optional<QString>(expected); }, 10000);
}

void readSelection(benchmark::State& state, qint64 pid, const QString& expected)
{
    for (auto _ : state) {
        // A wrong read ends the loop with an error instead of timing failures. Each timed
        // iteration is one full read, element lookup included.
        if (selectedText(pid) != std::optional<QString>(expected)) {
            state.SkipWithError("the selection was not read");
            break;
        }
    }
}

void atspiSelectionRead(benchmark::State& state)
{
    test::TargetApp target;
    // Ctrl+A in the Qt field selects all of it, so the expected selection is the field's whole
    // text.
    if (!target.startTextTarget({QStringLiteral("alpha beta gamma")})
        || !QTest::qWaitFor([&] { return !target.fieldGeometry().isEmpty(); }, 10000)
        || !test::typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"})
        || !selectionComesUp(target.pid(), QStringLiteral("alpha beta gamma"))) {
        state.SkipWithError("the Qt target did not come up");
        return;
    }
    readSelection(state, target.pid(), QStringLiteral("alpha beta gamma"));
}
BENCHMARK(atspiSelectionRead)->Unit(benchmark::kMicrosecond);

void primarySelectionRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys"));
    test::TargetApp target;
    if (!target.startXterm(QStringLiteral("alpha beta gamma"), keys)
        || !QTest::qWaitFor([&] { return target.xtermReady(); }, 10000)) {
        state.SkipWithError("xterm did not come up");
        return;
    }
    const QRect window = test::windowGeometryOf(target.pid());
    // The cell width assumes 80 columns and 2 pixels of border on each side. For example, a window
    // 644 pixels wide gives (644 - 4) / 80 = 8 pixels per cell.
    const int cell = (window.width() - 4) / 80;
    // Points at column 13 of the first row, which the check below expects to lie in "gamma"
    // (columns 11 to 15 when the line starts at column 0).
    const QString gamma = QStringLiteral("move:%1,%2").arg(window.x() + 2 + cell * 13).arg(window.y() + 8);
    // The double-click selects the word under the pointer.
    if (!test::pointerWithXTest({gamma, "down:1", "up:1", "down:1", "up:1"})
        || !selectionComesUp(target.pid(), QStringLiteral("gamma"))) {
        state.SkipWithError("xterm's selection did not come up");
        return;
    }
    readSelection(state, target.pid(), QStringLiteral("gamma"));
}
BENCHMARK(primarySelectionRead)->Unit(benchmark::kMicrosecond);

void rawKeyEvent(benchmark::State& state)
{
    auto* monitor = static_cast<X11InputMonitor*>(desktop->environment.platform().inputMonitor.get());
    long long delivered = 0;
    // Summing the delivered characters gives the callback work the compiler cannot drop.
    // DoNotOptimize keeps the sum alive.
    const InputMonitor::Token token = monitor->addGlobalMonitor(
        InputEventKind::keyDown | InputEventKind::keyUp | InputEventKind::flagsChanged,
        [&](const InputEvent& event) { delivered += event.key.characters.size(); });
    Display* display = XOpenDisplay(nullptr);
    // Keycodes depend on the server's keyboard map, so they are looked up on a short-lived
    // connection of their own.
    const quint32 a = XKeysymToKeycode(display, XStringToKeysym("a"));
    const quint32 shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
    XCloseDisplay(display);
    // Once, so that the key's text is known: from then on a key is all steady state.
    monitor->handleRawKey(true, a, false);
    monitor->handleRawKey(false, a, false);

    long long allocations = 0;
    for (auto _ : state) {
        const long long before = heap::allocations();
        // Four events per iteration (Shift down, a down, a up, Shift up), hence the factor 4 in
        // items and in allocations per event.
        monitor->handleRawKey(true, shift, false);
        monitor->handleRawKey(true, a, false);
        monitor->handleRawKey(false, a, false);
        monitor->handleRawKey(false, shift, false);
        allocations += heap::allocations() - before;
    }
    // Removed before `delivered`, which the callback captures by reference, goes out of scope.
    monitor->removeMonitor(token);
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * 4);
    state.counters["allocations_per_event"] = double(allocations) / double(state.iterations() * 4);
}
BENCHMARK(rawKeyEvent);

}  // namespace

int main(int argc, char** argv)
{
    // Outside the harness it prints how to run it and returns 0 without running anything.
    if (qEnvironmentVariableIsEmpty("TEVU_HARNESS")) {
        std::fprintf(stderr, "bench_selection needs the desktop harness: "
                             "scripts/harness/desktop run -- build/bench/bench_selection\n");
        return 0;
    }
    QApplication app(argc, argv);
    test::setDesktopAccessibility(true);
    Desktop environment;
    desktop = &environment;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reset before `environment` on the stack is destroyed.
    desktop = nullptr;
    return 0;
}
