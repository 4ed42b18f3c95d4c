// What the transcription's local work costs: building the upload for a 60 s take (time, and the heap it
// needs: the recording must be read straight into the body, one copy), and the clean-up's acceptance test
// over long transcripts (linear in their length).
#include "HeapCounter.h"

#include "services/TranscriptCleanup.h"
#include "services/WhisperTranscription.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tevu;

namespace {
// A 16 kHz mono 16-bit WAV of `seconds` (its content does not matter to the upload).
QString writeTake(const QTemporaryDir& folder, int seconds)
{
    const QString path = folder.filePath(QStringLiteral("take.wav"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray data(16000 * 2 * seconds, '\x11');
    QByteArray header("RIFF....WAVEfmt ", 16);
    header.resize(44);
    file.write(header + data);
    return path;
}

void multipartBodyOfA60sTake(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = writeTake(folder, 60);
    const qint64 fileSize = QFile(path).size();
    const QStringList vocabulary{QStringLiteral("Kubernetes"), QStringLiteral("Anna Lindqvist"), QStringLiteral("tevu")};
    const QByteArray boundary = whisperTranscription::makeBoundary();
    std::size_t extraPeak = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const std::size_t before = heap::liveBytes();
        const long long allocationsBefore = heap::allocations();
        heap::resetPeak();
        auto body = whisperTranscription::multipartBody(boundary, vocabulary, path);
        benchmark::DoNotOptimize(body);
        extraPeak = heap::peakBytes() - before;
        allocations = heap::allocations() - allocationsBefore;
    }
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["peak_heap_MB"] = double(extraPeak) / 1e6;
    state.counters["peak_per_file"] = double(extraPeak) / double(fileSize);
    state.counters["allocations"] = double(allocations);
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(multipartBodyOfA60sTake)->Unit(benchmark::kMillisecond);

// A dictated transcript of `words` words and the model's punctuated, capitalised form of it.
std::pair<QString, QString> transcripts(int words)
{
    static const QStringList vocabulary{"please", "send", "the", "quarterly", "report", "to", "anna", "before",
                                        "friday", "and", "make", "sure", "numbers", "from", "northern", "region",
                                        "are", "included", "in", "summary"};
    QStringList raw;
    QStringList formatted;
    for (int i = 0; i < words; ++i) {
        const QString word = vocabulary[i % vocabulary.size()];
        raw << word;
        QString shown = i % 12 == 0 ? word.left(1).toUpper() + word.mid(1) : word;
        if (i % 12 == 11)
            shown += u'.';
        else if (i % 5 == 4)
            shown += u',';
        formatted << shown;
    }
    return {raw.join(u' '), formatted.join(u' ')};
}

void acceptanceTest(benchmark::State& state)
{
    const auto [raw, formatted] = transcripts(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(transcriptCleanup::shouldRejectFormattedOutput(raw, formatted));
    state.SetComplexityN(state.range(0));
    state.counters["words"] = double(state.range(0));
}
BENCHMARK(acceptanceTest)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
