// How long the settings window takes from being asked for to its first painted frame: the first time in a
// run of tevu (the window's and its Home page's QML types are loaded then) and again (a new window, the
// types cached). Run it inside the desktop harness to measure on X11; elsewhere it draws offscreen. On a
// loaded machine the CPU column is the steadier figure.
#include "core/Log.h"
#include "settings/SettingsWindow.h"
#include "app/QmlViews.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/FakeEnvironment.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceInputService.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>

#include <memory>

using namespace tevu;

namespace {

// Opens a settings window on Home and waits for its first frame; the seconds it took.
double openToFirstFrame()
{
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<SettingsWindow>(SettingsTab::general);
    bool painted = false;
    QObject::connect(window->window(), &QQuickWindow::frameSwapped, [&] { painted = true; });
    window->show();
    while (!painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

void BM_SettingsWindow_FirstOpen(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(openToFirstFrame());
}
// Registered first, so that it is the first window of the run; one iteration only, as there is one first time.
BENCHMARK(BM_SettingsWindow_FirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettingsWindow_OpenAgain(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(openToFirstFrame());
}
BENCHMARK(BM_SettingsWindow_OpenAgain)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a running tevu has done before the settings are first asked for: its services exist, and its pill
// has loaded the design kit and the fonts into the one QML engine.
void warmUpAsARunningTevu()
{
    VoiceInputService::shared();
    VoiceAnalyticsService::shared();
    AuthService::shared();
    CreditsService::shared();
    DictationCorrectionLearner::shared();
    QQmlComponent component(&qmlEngine());
    component.setData("import QtQuick\nimport Pellora\n"
                      "Window { width: 100; height: 40; visible: true\n"
                      "  Row { PelloraSymbol { name: \"mic\" } PelloraSectionLabel { text: \"tevu\" } } }",
                      QUrl());
    std::unique_ptr<QObject> pill(component.create());
    bool painted = false;
    QObject::connect(qobject_cast<QQuickWindow*>(pill.get()), &QQuickWindow::frameSwapped, [&] { painted = true; });
    while (!painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setLogSink([](const QString&) {});
    test::FakeEnvironment environment;
    warmUpAsARunningTevu();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
