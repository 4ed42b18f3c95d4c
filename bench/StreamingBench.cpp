// What a streamed model answer costs per piece: splitting and parsing one "data: " line, and the time from
// the moment the loopback peer writes a piece to the moment the caller's onChunk receives it.
#include "AllocationCounter.h"
#include "Percentiles.h"

#include "services/StreamLineParser.h"
#include "services/StreamingSession.h"
#include "support/ChatStream.h"
#include "support/FakeEnvironment.h"
#include "support/HttpPeer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

using namespace tevu;
using namespace tevu::test;

namespace {

// A piece as Groq streams it, with the members it sends around the content.
QByteArray groqLine(int n)
{
    return "data: {\"id\":\"chatcmpl-5f1c\",\"object\":\"chat.completion.chunk\",\"created\":1735689600,"
           "\"model\":\"openai/gpt-oss-120b\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\" word"
        + QByteArray::number(n) + "\"},\"logprobs\":null,\"finish_reason\":null}]}\n\n";
}

}  // namespace

// Splitting only: lines that lie inside one block, and lines cut across two blocks.
static void splitLines(benchmark::State& state)
{
    const bool cutAcrossBlocks = state.range(0) != 0;
    QByteArray body;
    for (int i = 0; i < 64; ++i)
        body += groqLine(i);
    const QByteArrayView all(body);
    const qsizetype half = body.size() / 2 + 7;  // lands inside a line
    StreamLineSplitter splitter;
    qsizetype lines = 0;
    auto count = [&](QByteArrayView line) { lines += line.size() > 0; };
    splitter.feed(all.first(half), count);  // warm-up: the carry-over buffer reaches its size once
    splitter.finish(count);
    const long long before = allocationCount();
    for (auto _ : state) {
        if (cutAcrossBlocks) {
            splitter.feed(all.first(half), count);
            splitter.feed(all.sliced(half), count);
        } else {
            splitter.feed(all, count);
        }
    }
    const long long made = allocationCount() - before;
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(lines);
    state.counters["allocations_per_line"] = benchmark::Counter(double(made) / double(std::max<qsizetype>(lines, 1)));
}
BENCHMARK(splitLines)->Arg(0)->Arg(1)->ArgName("cut_across_blocks");

// Splitting, parsing and handing one piece to a caller: the per-chunk cost of the session's own work.
static void parseAndDispatchChunk(benchmark::State& state)
{
    const QByteArray line = groqLine(42);
    StreamLineSplitter splitter;
    QString answer;
    answer.reserve(1 << 20);
    std::function<void(const QString&)> onChunk = [&](const QString& piece) {
        if (answer.size() > (1 << 19))
            answer.clear();
        answer += piece;
    };
    for (auto _ : state) {
        splitter.feed(line, [&](QByteArrayView l) {
            if (l.isEmpty())
                return;
            const StreamLine parsed = parseStreamLine(l);
            if (parsed.kind == StreamLine::Kind::delta)
                onChunk(parsed.text);
        });
    }
    benchmark::DoNotOptimize(answer);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parseAndDispatchChunk);

// From the peer's write of a piece to the caller's onChunk, through the loopback socket, the network stack
// and the session. One streamed answer of 200 pieces, 1 ms apart, per iteration; the time shown is the mean,
// the counters give the distribution over every piece of the run.
static void chunkToCallerLatency(benchmark::State& state)
{
    constexpr int pieces = 200;
    FakeEnvironment environment;
    HttpPeer peer;
    QNetworkAccessManager network;

    QStringList texts;
    for (int i = 0; i < pieces; ++i)
        texts << QStringLiteral(" w%1").arg(i);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> sent(pieces + 3);
    std::mutex sentMutex;
    PeerReply reply = PeerReply::stream(streamChunks(texts));
    reply.chunkDelayMs = 1;
    reply.onChunkSent = [&](int index) {
        std::lock_guard lock(sentMutex);
        sent[size_t(index)] = Clock::now();
    };
    peer.route("POST", "/api/chat", reply);

    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<double> run;
        {
            std::lock_guard lock(sentMutex);
            std::fill(sent.begin(), sent.end(), Clock::time_point());
        }
        int received = 0;
        bool ended = false;
        QEventLoop loop;
        StreamingSession session(network);
        QNetworkRequest request(peer.url(QStringLiteral("/api/chat")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        session.start(
            request, "{}",
            [&](const QString&) {
                const auto now = Clock::now();
                std::lock_guard lock(sentMutex);
                // Chunk 0 is the role-only line: piece i travels in chunk i + 1.
                run.push_back(std::chrono::duration<double, std::micro>(now - sent[size_t(++received)]).count());
            },
            [&] {
                ended = true;
                loop.quit();
            },
            [&](const Error& error) {
                state.SkipWithError(qPrintable(error.description()));
                ended = true;
                loop.quit();
            });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!ended)
            loop.exec();
        if (received != pieces) {
            state.SkipWithError("not every piece arrived");
            break;
        }
        double sum = 0;
        for (double v : run)
            sum += v;
        state.SetIterationTime(sum / run.size() / 1e6);
        latencies.insert(latencies.end(), run.begin(), run.end());
    }
    if (latencies.empty())
        return;
    state.counters["p50_us"] = bench::percentile(latencies, 0.50);
    state.counters["p99_us"] = bench::percentile(latencies, 0.99);
    state.counters["max_us"] = bench::percentile(latencies, 1.0);
    state.counters["pieces"] = double(latencies.size());
}
BENCHMARK(chunkToCallerLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
