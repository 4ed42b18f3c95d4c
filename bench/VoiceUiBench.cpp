// What the voice interface costs on the main thread: the correction matcher over a long field (it runs
// while the user types), and one frame of the level bars of the pill and of the notch (they run at the
// display's rate and must not allocate).
#include "AllocationCounter.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/VirtualScheduler.h"
#include "platform/fake/FakePlatform.h"
#include "voice/CorrectionMatching.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/LevelBars.h"
#include "voice_ui/NotchBarAnimation.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/VoiceInputWindow.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>

using namespace tevu;

namespace {

// A 5,000-character document with a 300-character dictation pasted in its middle, before and after the
// user corrected one misheard word of the paste.
struct Document {
    QString pasted;
    QString atPaste;
    QString corrected;

    Document()
    {
        const QString prose = QStringLiteral(
            "The quarterly review covers the migration of our services, the budget for the next two releases "
            "and the hiring plan that the team agreed on last week. ");
        pasted = QStringLiteral("We moved the billing service onto Kubernets last month and the rollout went "
                                "smoothly; the remaining services follow in the spring, once the monitoring "
                                "dashboards are ready and the on-call rotation has been trained on the new "
                                "deployment pipeline and its rollback steps for every region.");
        pasted = pasted.left(300);
        QString before;
        while (before.size() < 2350)
            before += prose;
        before.truncate(2350);
        QString after = before;
        atPaste = before + pasted + after;
        atPaste.truncate(5000);
        corrected = atPaste;
        corrected.replace(QStringLiteral("Kubernets"), QStringLiteral("Kubernetes"));
    }
};

void BM_FindCorrections_5000CharField_300CharPaste(benchmark::State& state)
{
    const Document document;
    const Characters field(document.atPaste);
    const Characters current(document.corrected);
    const auto anchor = correction::uniqueRange(field, Characters(document.pasted));
    if (!anchor || correction::findCorrections(field, current, *anchor).size() != 1) {
        state.SkipWithError("the document does not give one correction");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(correction::findCorrections(field, current, *anchor));
}
BENCHMARK(BM_FindCorrections_5000CharField_300CharPaste)->Unit(benchmark::kMicrosecond);

// Everything the learner does with the texts at the end of a watch: the field's characters at paste time
// and now, the paste's place in it, and the matcher.
void BM_WatchEvaluation_5000CharField_300CharPaste(benchmark::State& state)
{
    const Document document;
    for (auto _ : state) {
        const Characters field(document.atPaste);
        const auto anchor = correction::uniqueRange(field, Characters(document.pasted));
        benchmark::DoNotOptimize(correction::findCorrections(field, Characters(document.corrected), *anchor));
    }
}
BENCHMARK(BM_WatchEvaluation_5000CharField_300CharPaste)->Unit(benchmark::kMicrosecond);

// The paste's place in the field at snapshot time: linear in the field's length, also for a field made of
// near-matches of the paste (the worst case of a naive search).
void BM_AnchorSearch_NearMatches(benchmark::State& state)
{
    const Characters field(QString(int(state.range(0)), u'a'));
    const Characters paste(QString(299, u'a') + u'b');
    for (auto _ : state)
        benchmark::DoNotOptimize(correction::uniqueRange(field, paste));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnchorSearch_NearMatches)->RangeMultiplier(4)->Range(1000, 64000)->Complexity()->Unit(benchmark::kMicrosecond);

// One frame of the pill's bar maths: the heights' step and the five bars' frames, colours and opacities.
void BM_PillBarMathsPerFrame(benchmark::State& state)
{
    QRandomGenerator random(7);
    const bars::Sway sway = bars::drawSway(random);
    bars::Values heights;
    heights.fill(bars::dotSize);
    bars::Values slots{38, 49, 60, 71, 82};
    bars::PillBars out{};
    double time = 0;
    long long allocated = 0;
    for (auto _ : state) {
        const long long before = allocationCount();
        time += bars::frameStep;
        const double shaped = bars::shapedLevel(0.5 + 0.5 * std::sin(time));
        bars::step(heights, shaped, time, sway);
        bars::layOutPillBars(out, heights, slots, 17, bars::ColourMode::normal, time, shaped);
        benchmark::DoNotOptimize(out);
        allocated += allocationCount() - before;
    }
    state.counters["allocations_per_frame"] = double(allocated) / double(state.iterations());
}
BENCHMARK(BM_PillBarMathsPerFrame);

// The pill's whole frame update in a recording (level from the meter, colour mode, the five bars and the
// change notice for the view).
void BM_PillUpdateBarsPerFrame(benchmark::State& state)
{
    QTemporaryDir folder;
    FakePlatform fakes;
    Environment environment;
    auto clock = std::make_unique<VirtualScheduler>();
    VirtualScheduler& scheduler = *clock;
    environment.scheduler = std::move(clock);
    environment.preferences = Preferences::inMemory();
    environment.notificationCenter = std::make_unique<NotificationCenter>();
    environment.paths = std::make_unique<Paths>(Paths::under(folder.path()));
    environment.platform = fakes.platform;
    Environment::install(&environment);
    {
        VoiceInputService engine({scheduler, *environment.preferences, *environment.paths, *fakes.audioDevices, nullptr,
                                  {}, SerialQueue::Mode::Manual});
        NotchManager notch(engine);
        VoiceInputWindow::Setup setup;
        setup.engine = &engine;
        setup.notch = &notch;
        setup.createPanel = false;
        VoiceInputWindow pill(setup);
        pill.showRecording(true);
        scheduler.runDue();
        long long allocated = 0;
        for (auto _ : state) {
            const long long before = allocationCount();
            pill.updateBars();
            allocated += allocationCount() - before;
        }
        state.counters["allocations_per_frame"] = double(allocated) / double(state.iterations());
    }
    Environment::install(nullptr);
}
BENCHMARK(BM_PillUpdateBarsPerFrame);

// One tick of a notch bar row and the five bars' looks the view reads.
void BM_NotchBarTickPerFrame(benchmark::State& state)
{
    NotchBarAnimation row;
    row.setUpBars();
    long long allocated = 0;
    double sum = 0;
    for (auto _ : state) {
        const long long before = allocationCount();
        row.frame(1.0 / 60, true, 0.6);
        for (int i = 0; i < bars::barCount; ++i)
            sum += row.barHeight(i, true) + row.barWidth(i, true) + row.barOpacity(i, true, 0.6, false)
                   + row.barFill(i, true, 0.6, false, false).redF();
        allocated += allocationCount() - before;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocations_per_frame"] = double(allocated) / double(state.iterations());
}
BENCHMARK(BM_NotchBarTickPerFrame);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
