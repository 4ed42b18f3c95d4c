/*
 * Builds a window holding one MathWebView and records what the view reports (heights, follow-up
 * clicks and commands, finished loads) into the fixture's public members. Every wait spins the
 * event loop until a condition holds or waitLimit runs out. evaluate is the base that evaluateJson
 * and flushMessages build on. flushMessages relies on the height callback set up in the
 * constructor.
 */
#include "PageFixture.h"

#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

namespace tevu::test {

PageFixture::PageFixture(QSize size, bool withMessageHandler) : host(std::make_unique<QQuickWindow>())
{
    host->resize(size);
    host->setColor(Qt::black);
    MathWebView::Configuration configuration;
    if (withMessageHandler)
        configuration.messageHandler = &handler;
    webView = std::make_unique<MathWebView>(engine, host->contentItem(), configuration);
    // The configuration above holds the handler's address before the view exists, so the handler
    // learns its view only now.
    handler.mathWebView = webView.get();
    webView->onHeightChanged = [this](qreal height) { heights << height; };
    webView->onFollowUpClicked = [this](int index) { followUpIndexes << index; };
    webView->onFollowUpCommand = [this](const QString& command) { followUpCommands << command; };
    QObject::connect(webView.get(), &MathWebView::pageFinishedLoading, [this] { ++loads; });
    host->show();
}

PageFixture::~PageFixture()
{
    webView.reset();
}

QVariant PageFixture::evaluate(const QString& script)
{
    bool done = false;
    QVariant result;
    webView->evaluateJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    // On timeout the result stays an invalid QVariant; only a warning marks it.
    if (!waitUntil([&] { return done; }, waitLimit))
        qWarning("the page did not answer: %s", qPrintable(script));
    return result;
}

QJsonValue PageFixture::evaluateJson(const QString& script)
{
    const QString text = evaluate(QStringLiteral("JSON.stringify(") + script + QStringLiteral(")")).toString();
    // Brackets let a bare scalar parse as a document: a result text of 42 becomes [42].
    const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8());
    // Empty or unparsable text leaves an empty array, which gives a null value.
    return document.array().isEmpty() ? QJsonValue() : document.array().first();
}

bool PageFixture::waitForLoads(int count)
{
    return waitUntil([&] { return loads >= count; }, waitLimit);
}

bool PageFixture::flushMessages()
{
    // A new entry in heights after this count shows that the forced height report came through.
    const qsizetype before = heights.size();
    evaluate(QStringLiteral("updateHeight()"));
    return waitUntil([&] { return heights.size() > before; }, waitLimit);
}

}  // namespace tevu::test
