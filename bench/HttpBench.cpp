// A request with a body, from the call to the answer, against a loopback peer that answers at once and
// acknowledges as Linux does by default (delayed ACKs): the take of a dictation (300 KB of audio) and a
// small JSON request on a kept connection. The same requests through Qt's own HTTP client are measured
// beside them: they show what writing the body after the head on a Nagle socket costs.
#include "Percentiles.h"
#include "cloud/HttpClient.h"
#include "support/CloudTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

QByteArray bodyOfSize(qsizetype size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char(i * 7 % 251);
    return body;
}

struct Peer {
    FakeEnvironment environment;
    HttpPeer peer;
    Peer() { peer.route("POST", "/upload", PeerReply::json(R"({"text":"ok"})")); }
};

// `send` starts one request and calls its argument when the answer is in.
void measure(benchmark::State& state, Peer& peer, const std::function<void(std::function<void()>)>& send)
{
    std::vector<double> milliseconds;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        send([&] { done = true; });
        if (!settle(peer.environment, [&] { return done; }, 10000)) {
            state.SkipWithError("no answer");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000.0);
    }
    bench::reportPercentiles(state, milliseconds);
}

void BM_HttpClientPost(benchmark::State& state)
{
    Peer peer;
    HttpClient client;
    const QByteArray body = bodyOfSize(state.range(0));
    measure(state, peer, [&](std::function<void()> done) {
        client.send("POST", peer.peer.url(QStringLiteral("/upload")), {{"Content-Type", "application/octet-stream"}},
                    body, 30s, nullptr, [done](const HttpResponse&) { done(); });
    });
}
BENCHMARK(BM_HttpClientPost)->Arg(300 * 1024)->Arg(600)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_QtNetworkPostReference(benchmark::State& state)
{
    Peer peer;
    QNetworkAccessManager network;
    const QByteArray body = bodyOfSize(state.range(0));
    measure(state, peer, [&](std::function<void()> done) {
        QNetworkRequest request(peer.peer.url(QStringLiteral("/upload")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply* reply = network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            reply->deleteLater();
            done();
        });
    });
}
BENCHMARK(BM_QtNetworkPostReference)->Arg(300 * 1024)->Arg(600)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
