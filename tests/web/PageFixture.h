#pragma once

#include "support/FakeEnvironment.h"
#include "web/HeightMessageHandler.h"
#include "web/MathWebView.h"

#include <QJsonValue>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace tevu::test {

// One MathWebView in a window of its own, wired as the panels that take the page's messages wire it, with
// what it reported. Waits are bounded; the page runs in the real web engine.
class PageFixture {
public:
    static constexpr int waitLimit = 60000;

    explicit PageFixture(QSize size = {650, 314}, bool withMessageHandler = true);
    ~PageFixture();

    MathWebView& view() { return *webView; }
    FakeEnvironment& environment() { return env; }
    QQuickWindow& window() { return *host; }

    // Runs script in the page and waits for its result.
    QVariant evaluate(const QString& script);
    // The same for a script whose result is JSON text (objects and lists survive the trip as text).
    QJsonValue evaluateJson(const QString& script);
    // Waits until the page has finished loading count times in all.
    bool waitForLoads(int count = 1);
    // Waits for the page's message queue to drain: the page reports its height once more, and every
    // message it posted before arrives first.
    bool flushMessages();

    QList<qreal> heights;
    QList<int> followUpIndexes;
    QStringList followUpCommands;
    int loads = 0;

private:
    FakeEnvironment env;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> host;
    HeightMessageHandler handler;
    std::unique_ptr<MathWebView> webView;
};

}  // namespace tevu::test
