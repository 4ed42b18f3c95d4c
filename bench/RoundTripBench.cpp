// The whole round trip through the real `tevu` binary, as a signed-in user meets it on an X11 desktop:
// from letting go of the dictation key to the text in a GTK entry (inserted over AT-SPI) and in a field
// without accessibility (clipboard and paste), from the mouse-up of a double-click on a word of a GTK text
// view to the selection bubble mapped on the screen, from the start to "Global hotkey setup complete", from
// Ctrl+Space to the command bar on the screen, and the idle process's memory. The peers (Groq, the backend, sign-in, the database) answer at once on loopback
// with the kernel's default delayed acknowledgements.
// Run inside the desktop harness: scripts/harness/desktop run -- build/bench/bench_roundtrip
#include "Percentiles.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "support/DesktopEnvironment.h"
#include "support/SignedInHome.h"
#include "support/SpokenAudio.h"
#include "support/TargetApp.h"
#include "support/XTestKeys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 20000;
const QString heard = QStringLiteral(" send the café crème recipe to zoë — fin 日本語 🎉");
const QString cleaned = QStringLiteral("Send the café crème recipe to Zoë — fin 日本語 🎉");

// Runs the event loop until `done` holds or `ms` passed, looking every half millisecond.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

// The user's home for tevu with a user signed in once (tests/support/SignedInHome.h), the words the fake
// Groq hears and the speech that says them.
struct SignedInHome {
    test::SignedInHome home;
    QByteArray speech;
    bool ready = false;

    SignedInHome()
    {
        home.groq.hears(heard, cleaned);
        if (!home.isReady())
            return;
        speech = pcmOf(speakToWav(home.path(), QStringLiteral("Send the cafe creme recipe to Zoe, then we are done")));
        ready = !speech.isEmpty();
    }
};

SignedInHome* signedInHome = nullptr;

// tevu started with the signed-in home; its output is kept line by line.
struct Tevu {
    QProcess process;
    QByteArray output;
    QElapsedTimer sinceStart;

    explicit Tevu(const QMap<QString, QString>& extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // TEVU_BENCH_TRACE=1 prints tevu's lines with the milliseconds since its start, for a breakdown.
        QObject::connect(&process, &QProcess::readyRead, &process, [this] {
            const QByteArray bytes = process.readAll();
            output += bytes;
            if (qEnvironmentVariableIsSet("TEVU_BENCH_TRACE"))
                for (const QByteArray& line : bytes.split('\n'))
                    if (!line.isEmpty())
                        fprintf(stderr, "%8.1f %s\n", double(sinceStart.nsecsElapsed()) / 1e6, line.constData());
        });
        sinceStart.start();
        // TEVU_BENCH_BINARY measures another build (an older one, for a before/after figure).
        process.start(qEnvironmentVariable("TEVU_BENCH_BINARY", QStringLiteral(TEVU_BINARY)), {});
    }
    ~Tevu()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000))
            process.kill();
    }
    bool waitForLine(const QByteArray& line, int ms = wait)
    {
        return waitUntil([&] { return output.contains(line) || process.state() == QProcess::NotRunning; }, ms)
            && output.contains(line);
    }
    void trace(const char* what) const
    {
        if (qEnvironmentVariableIsSet("TEVU_BENCH_TRACE"))
            fprintf(stderr, "%8.1f %s\n", double(sinceStart.nsecsElapsed()) / 1e6, what);
    }
    // VmRSS, PSS and anonymous memory in MB, from smaps_rollup.
    std::optional<std::array<double, 3>> memory() const
    {
        QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(process.processId()));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::array<double, 3> figures{};
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            const double mb = parts[1].toDouble() / 1024.0;
            if (parts[0] == "Rss:")
                figures[0] = mb;
            else if (parts[0] == "Pss:")
                figures[1] = mb;
            else if (parts[0] == "Anonymous:")
                figures[2] = mb;
        }
        return figures;
    }
    // Whether an OpenGL driver is mapped into the process (Mesa's, with its LLVM for the software one).
    bool mapsOpenGL() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        const QByteArray all = maps.readAll();
        return all.contains("_dri.so") || all.contains("libLLVM");
    }
    bool mapsWebEngine() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    }
};

constexpr QByteArrayView hotkeysReady = "Global hotkey setup complete";

bool ensureHome(benchmark::State& state)
{
    if (!signedInHome)
        signedInHome = new SignedInHome;
    if (!signedInHome->ready)
        state.SkipWithError("no signed-in home: run inside the desktop harness (sign-in, keyring or espeak-ng failed)");
    return signedInHome->ready;
}

// From the start of the process to its key monitors, with a saved user.
void BM_StartToHotkeySetup(benchmark::State& state)
{
    if (!ensureHome(state))
        return;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        Tevu tevu;
        if (!waitUntil([&] { return tevu.output.contains(hotkeysReady.data()); }, wait)) {
            state.SkipWithError(("the key monitors never came: " + tevu.output.right(2000)).constData());
            return;
        }
        const double ms = double(tevu.sinceStart.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        milliseconds.push_back(ms);
    }
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(BM_StartToHotkeySetup)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The signed-in process 12 s after its start. Arg 0: as this machine is (Mesa's software OpenGL, no
// GPU); 1: without OpenGL at all.
void BM_IdleMemory(benchmark::State& state)
{
    if (!ensureHome(state))
        return;
    QMap<QString, QString> extra;
    if (state.range(0) == 1)
        extra.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    for (auto _ : state) {
        Tevu tevu(extra);
        if (!tevu.waitForLine(hotkeysReady.toByteArray())) {
            state.SkipWithError("the key monitors never came");
            return;
        }
        waitUntil([] { return false; }, 12000);
        const auto figures = tevu.memory();
        if (!figures) {
            state.SkipWithError("no smaps_rollup");
            return;
        }
        state.counters["rss_mb"] = (*figures)[0];
        state.counters["pss_mb"] = (*figures)[1];
        state.counters["anon_mb"] = (*figures)[2];
        state.counters["opengl_mapped"] = tevu.mapsOpenGL() ? 1 : 0;
        state.counters["webengine_mapped"] = tevu.mapsWebEngine() ? 1 : 0;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_IdleMemory)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The target in front with its field focused and accessibility on, then tevu up with its key monitors;
// nothing (the benchmark skipped) when either fails.
std::unique_ptr<Tevu> startInFrontOf(benchmark::State& state, TargetApp& target, const TargetApp::Options& options)
{
    if (!setDesktopAccessibility(true) || !target.startTextTarget(options)
        || !waitUntil([&] { return !target.fieldGeometry().isEmpty() && activeWindowPid() == target.pid(); }, wait)) {
        state.SkipWithError("the target never came up");
        return nullptr;
    }
    auto tevu = std::make_unique<Tevu>();
    if (!tevu->waitForLine(hotkeysReady.toByteArray())) {
        state.SkipWithError("the key monitors never came");
        return nullptr;
    }
    return tevu;
}

// Key release → the text in the field. Arg 0: a GTK entry (AT-SPI insertion); 1: a field without
// accessibility (clipboard and Ctrl+V).
void BM_DictationReleaseToText(benchmark::State& state)
{
    if (!ensureHome(state))
        return;
    TargetApp target;
    TargetApp::Options options{QStringLiteral("Dear Anna, ")};
    if (state.range(0) == 0)
        options.toolkit = TargetApp::Toolkit::gtkEntry;
    else
        options.accessible = false;
    const std::unique_ptr<Tevu> started = startInFrontOf(state, target, options);
    if (!started)
        return;
    Tevu& tevu = *started;
    std::vector<double> milliseconds;
    QString expected = QStringLiteral("Dear Anna, ");
    for (auto _ : state) {
        if (!typeWithXTest({"down:Control_R"})) {
            state.SkipWithError("no XTest");
            return;
        }
        PipeSpeech speech(signedInHome->speech, 400);
        if (!waitUntil([&] { return speech.done(); }, wait)) {
            state.SkipWithError("the microphone never took the speech");
            return;
        }
        waitUntil([] { return false; }, 150);  // the last words reach the capture
        QElapsedTimer timer;
        timer.start();
        tevu.trace("(bench) the dictation key goes up");
        typeWithXTest({"up:Control_R"});
        expected += cleaned;
        if (!waitUntil([&] { return target.text() == expected; }, wait)) {
            state.SkipWithError(("the text never arrived: " + target.text() + " / " + QString::fromUtf8(tevu.output.right(3000)))
                                    .toUtf8()
                                    .constData());
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        tevu.trace("(bench) the text is in the field");
        state.SetIterationTime(ms / 1000.0);
        milliseconds.push_back(ms);
        waitUntil([] { return false; }, 1500);  // the clipboard comes back and the pill settles
    }
    setDesktopAccessibility(false);
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(BM_DictationReleaseToText)->Arg(0)->Arg(1)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// X11's view of tevu's override-redirect windows (the bubble bypasses the window manager).
class MapWatcher {
public:
    explicit MapWatcher(qint64 pid) : pid(pid), display(XOpenDisplay(nullptr))
    {
        if (display)
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }
    ~MapWatcher()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool isOpen() const { return display; }
    // Reads what the server reported: whether a window of tevu was mapped (true) or unmapped since.
    void poll()
    {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.override_redirect && pidOf(event.xmap.window) == pid)
                shown = event.xmap.window;
            else if (event.type == UnmapNotify && event.xunmap.window == shown)
                shown = 0;
        }
    }
    bool bubbleShown()
    {
        poll();
        return shown != 0;
    }
    // Only windows mapped from now on count: the recording pill maps its own window once, soon after the
    // start, and stays.
    void forgetEarlierWindows()
    {
        poll();
        shown = 0;
    }

private:
    qint64 pidOf(Window window)
    {
        const Atom property = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        qint64 found = -1;
        if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success && data && count == 1 && format == 32)
            found = qint64(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return found;
    }

    qint64 pid;
    Display* display;
    Window shown = 0;
};

// Mouse-up of a double-click on a word of a GTK text view → the bubble mapped; its 0.25 s wait included.
void BM_MouseUpToBubble(benchmark::State& state)
{
    if (!ensureHome(state))
        return;
    TargetApp target;
    TargetApp::Options options{QStringLiteral("Grüße aus Zürich und 東京 🙂 bis morgen")};
    options.toolkit = TargetApp::Toolkit::gtkTextView;
    const std::unique_ptr<Tevu> started = startInFrontOf(state, target, options);
    if (!started)
        return;
    Tevu& tevu = *started;
    MapWatcher watcher(tevu.process.processId());
    if (!watcher.isOpen()) {
        state.SkipWithError("no X server");
        return;
    }
    const QRect field = target.fieldGeometry();
    const QString word = QStringLiteral("move:%1,%2").arg(field.left() + 12).arg(field.top() + 10);
    const QString elsewhere = QStringLiteral("move:%1,%2").arg(field.left() + 12).arg(field.bottom() - 6);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        pointerWithXTest({word, "down:1", "up:1", "down:1"});
        watcher.forgetEarlierWindows();
        QElapsedTimer timer;
        timer.start();
        pointerWithXTest({"up:1"});
        if (!waitUntil([&] { return watcher.bubbleShown(); }, 5000)) {
            state.SkipWithError("the bubble never came");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        milliseconds.push_back(ms);
        // A click elsewhere ends the selection; the bubble goes (at the latest after its 5 s).
        pointerWithXTest({elsewhere, "down:1", "up:1"});
        waitUntil([&] { return !watcher.bubbleShown(); }, 7000);
        waitUntil([] { return false; }, 300);
    }
    setDesktopAccessibility(false);
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(BM_MouseUpToBubble)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Ctrl+Space over a field of another application → the command bar's window on the screen, once the start
// is over (the bar's windows made ahead). The chord's press holds the keyboard until the bar has it.
void BM_CtrlSpaceToBarOnScreen(benchmark::State& state)
{
    if (!ensureHome(state))
        return;
    TargetApp target;
    const std::unique_ptr<Tevu> started =
        startInFrontOf(state, target, TargetApp::Options{QStringLiteral("Dear Anna, ")});
    if (!started)
        return;
    const qint64 pid = started->process.processId();
    waitUntil([] { return false; }, 3000);
    const auto barShown = [pid] {
        const QList<QRect> windows = shownWindowsOf(pid);
        return std::any_of(windows.begin(), windows.end(),
                           [](const QRect& window) { return window.size() == QSize(680, 54); });
    };
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"});
        if (!waitUntil(barShown, wait)) {
            state.SkipWithError("the bar never came");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        milliseconds.push_back(ms);
        typeWithXTest({"tap:Escape"});
        waitUntil([&] { return !barShown() && activeWindowPid() == target.pid(); }, wait);
        waitUntil([] { return false; }, 200);
    }
    setDesktopAccessibility(false);
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(BM_CtrlSpaceToBarOnScreen)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete signedInHome;
    return 0;
}
