// What the hub adds to a dictation: from letting go of the dictation key to the text in the focused field,
// with Groq answering at once on loopback (transcription and clean-up), the capture engine on its thread
// and the fake platform's field. Everything but the network is tevu's own work.
#include "Percentiles.h"
#include "HubFixture.h"

#include "core/Log.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString cleaned = QStringLiteral("Thanks for the report, see you tomorrow.");

void BM_DictationReleaseToTextInField(benchmark::State& state)
{
    HubFixture hub;
    hub.groq.replyToTranscriptions(PeerReply::json(R"({"text":" thanks for the report see you tomorrow","segments":[
        {"text":" thanks for the report see you tomorrow","no_speech_prob":0.01,"avg_logprob":-0.2}]})"));
    hub.groq.answerCompletion(cleaned);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        hub.field().value = QStringLiteral("Dear Anna, ");
        hub.dictationKey(true);
        hub.advance(Duration(100));
        if (!hub.talk(1.0)) {
            state.SkipWithError("the capture never listened");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        hub.dictationKey(false);
        const bool arrived = hub.settle([&] { return hub.field().value.endsWith(cleaned); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!arrived) {
            state.SkipWithError(("the text never arrived, take " + std::to_string(milliseconds.size() + 1) + ": " + hub.field().value.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000.0);
        hub.advance(Duration(1500));  // the clipboard comes back and the pill settles before the next take
    }
    bench::reportPercentiles(state, milliseconds);
}
BENCHMARK(BM_DictationReleaseToTextInField)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
