#include "SpareAnswerView.h"

#include "MathWebView.h"
#include "core/Environment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace tevu {

namespace {

struct Spare {
    // Holds the waiting view outside any window. A child of the engine that made it: it goes with the engine,
    // and the view with it.
    QPointer<QQuickItem> holder;
    QPointer<MathWebView> view;
    TimerHandle refill;
    TimerHandle expiry;
};

Spare& state()
{
    static Spare spare;
    return spare;
}

bool isUsable(QQmlEngine& engine, bool isDarkMode)
{
    const Spare& spare = state();
    return spare.view && spare.holder && spare.holder->parent() == &engine && spare.view->item()
           && spare.view->currentDarkMode == isDarkMode && !spare.view->pendingMarkdown
           && (spare.view->isPageLoaded || spare.view->isTemplateLoading);
}

void scheduleRefill(QQmlEngine& engine, bool isDarkMode)
{
    if (!Environment::isInstalled() || !env().scheduler)
        return;
    QPointer<QQmlEngine> weak(&engine);
    state().refill.cancel();
    state().refill = env().scheduler->after(SpareAnswerView::refillDelay, &engine, [weak, isDarkMode] {
        if (weak)
            SpareAnswerView::warm(*weak, isDarkMode);
    });
}

}  // namespace

std::unique_ptr<MathWebView> SpareAnswerView::takeReady(QQmlEngine& engine, QQuickItem* container, bool isDarkMode)
{
    if (!isUsable(engine, isDarkMode))
        return {};
    Spare& spare = state();
    spare.expiry.cancel();
    std::unique_ptr<MathWebView> view(spare.view.data());
    spare.view.clear();
    view->setParent(nullptr);
    view->moveInto(container);
    scheduleRefill(engine, isDarkMode);
    return view;
}

std::unique_ptr<MathWebView> SpareAnswerView::take(QQmlEngine& engine, QQuickItem* container, bool isDarkMode)
{
    if (std::unique_ptr<MathWebView> ready = takeReady(engine, container, isDarkMode))
        return ready;
    discard();
    auto view = std::make_unique<MathWebView>(engine, container);
    view->preloadTemplate(isDarkMode);
    // A view that could not be made (no engine) asks for no spare.
    if (view->item())
        scheduleRefill(engine, isDarkMode);
    return view;
}

void SpareAnswerView::warm(QQmlEngine& engine, bool isDarkMode)
{
    Spare& spare = state();
    spare.refill.cancel();
    if (isUsable(engine, isDarkMode))
        return;
    delete spare.view.data();
    if (!spare.holder || spare.holder->parent() != &engine) {
        delete spare.holder.data();
        spare.holder = new QQuickItem;
        spare.holder->setParent(&engine);
        // The engine in use goes with the application object: the view goes first, while the web engine
        // still runs.
        static const bool dropsAtExit = [] {
            qAddPostRoutine(SpareAnswerView::discard);
            return true;
        }();
        Q_UNUSED(dropsAtExit);
    }
    auto* view = new MathWebView(engine, spare.holder);
    view->setParent(spare.holder);
    if (!view->item()) {
        delete view;
        return;
    }
    // The formulas' fonts load when a formula first uses them, and their text stays blank until then: the view
    // that waits for its answer loads them beforehand.
    QObject::connect(
        view, &MathWebView::pageFinishedLoading, view,
        [view] { view->evaluateJavaScript(QStringLiteral("document.fonts.forEach(function (face) { face.load(); });")); },
        Qt::SingleShotConnection);
    view->preloadTemplate(isDarkMode);
    spare.view = view;
    if (Environment::isInstalled() && env().scheduler) {
        spare.expiry.cancel();
        spare.expiry = env().scheduler->after(spareLifetime, view, [] { delete state().view.data(); });
    }
}

MathWebView* SpareAnswerView::spare()
{
    return state().view;
}

void SpareAnswerView::discard()
{
    Spare& spare = state();
    spare.refill.cancel();
    spare.expiry.cancel();
    delete spare.view.data();
    delete spare.holder.data();
}

}  // namespace tevu
