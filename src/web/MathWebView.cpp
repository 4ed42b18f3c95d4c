/*
 * Builds the answer view's QML item, loads generated answer or follow-up pages into it, and pushes
 * markdown into the loaded page as script calls. An update made before a page has loaded is kept
 * in pendingMarkdown and pendingSuggestions, and didFinish sends it once the load of pageURL
 * succeeds. Each load gets a fresh random token, and page messages reach the handler only when
 * they carry the current one. Scripts run through the item's evaluate with a request id, and
 * scriptFinished hands each result to the completion stored under that id.
 */
#include "MathWebView.h"

#include "HeightMessageHandler.h"
#include "PageMessageReceiver.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>

namespace tevu {

namespace {

// The item's component: it is created with a host property pointing at this view, and the item's
// loadHtml, evaluate, registerMessageObject and installMessageShim are called by name below.
const QString itemURL = QStringLiteral("qrc:/tevu/web/MathWebViewItem.qml");

// Returns an empty string after logging when the file cannot be opened, so the shim is built
// without that part.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("❌ MathWebView: missing resource %1").arg(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Addresses a link may hand to the user's browser; never a local file or a script.
bool isBrowsable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

// Two 64-bit words from the system generator, each written in hex and joined. Leading zeros are
// dropped, so the length varies: words 0x1f and 0xa0 give "1fa0".
QString newPageToken()
{
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::number(words[0], 16) + QString::number(words[1], 16);
}

}  // namespace

// Keeps the view it was made for; post forwards a message only while view is set.
PageMessageReceiver::PageMessageReceiver(MathWebView& view) : view(&view) {}

void PageMessageReceiver::post(const QString& token, const QString& name, const QJsonValue& body)
{
    if (view)
        view->receivePageMessage(token, name, body);
}

MathWebView::MathWebView(QQmlEngine& engine, QQuickItem* container, Configuration configuration)
    : messageHandler(configuration.messageHandler)
{
    // The engine, loaded here, counts on the OpenGL context that prepareWebEngine() has the application
    // make (a declined one where Qt Quick draws in software); without it, it crashes as it starts.
    if (!QOpenGLContext::globalShareContext()) {
        log(QStringLiteral("❌ MathWebView: the web engine was not prepared before the application started: no "
                           "answer view"));
        return;
    }
    QQmlComponent component(&engine, QUrl(itemURL));
    std::unique_ptr<QObject> created;
    // A component that failed to load must not be asked to create: Qt crashes on its required properties.
    if (component.isReady())
        created.reset(component.createWithInitialProperties(
            {{QStringLiteral("host"), QVariant::fromValue<QObject*>(this)}}));
    // Until the cast succeeds, created still owns the object, so one that is not a QQuickItem is
    // deleted when created goes out of scope.
    view = qobject_cast<QQuickItem*>(created.get());
    if (!view) {
        // The web engine comes with its QML module, loaded here the first time: a missing or broken engine
        // leaves the panel without its answer view, and says so.
        log(QStringLiteral("❌ MathWebView: the web view could not be created (is Qt WebEngine's QML module "
                           "installed?): %1")
                .arg(component.errorString().trimmed()));
        return;
    }
    // From here the item is held only through view, and CppOwnership keeps the QML engine from
    // collecting it.
    created.release();
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    moveInto(container);

    // Without a handler, neither the receiver nor the shim is installed, so page messages never
    // reach this view.
    if (messageHandler) {
        receiver = new PageMessageReceiver(*this);
        receiver->setParent(this);
        QMetaObject::invokeMethod(view, "registerMessageObject", Q_ARG(QVariant, PageMessageReceiver::channelName),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(receiver)));
        QMetaObject::invokeMethod(view, "installMessageShim", Q_ARG(QVariant, messageShimSource()));
    }
}

void MathWebView::moveInto(QQuickItem* container)
{
    if (!view)
        return;
    // The container's scene owns the item; it may go first when its window closes.
    view->setParent(container);
    // setParent ties the item's lifetime to container, and setParentItem places it in container's
    // visual tree.
    view->setParentItem(container);
}

MathWebView::~MathWebView()
{
    // view is a QPointer, so if the container's scene already deleted the item, data() is null and
    // the delete does nothing.
    delete view.data();
}

QString MathWebView::messageShimSource() const
{
    const QString names = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(HeightMessageHandler::messageNames())).toJson(QJsonDocument::Compact));
    // qwebchannel.js, then message-shim.js wrapped in a function called with the message names as
    // TEVU_MESSAGE_NAMES, for example ["heightChanged","followUpClicked"].
    return readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n(function (TEVU_MESSAGE_NAMES) {\n")
           + readResource(QStringLiteral(":/tevu/web/message-shim.js")) + QStringLiteral("\n})(") + names
           + QStringLiteral(");\n");
}

void MathWebView::preloadTemplate(bool isDarkMode)
{
    if (isPageLoaded || isTemplateLoading)
        return;
    currentDarkMode = isDarkMode;
    isTemplateLoading = true;
    loadPage(Page::answer, isDarkMode);
}

void MathWebView::updateContent(const QString& markdown, bool isDarkMode)
{
    // Each update is cleaned. A loaded page gets it at once; otherwise it replaces any earlier
    // pending text, so only the latest survives, and it starts an answer page load unless one is
    // already running.
    currentDarkMode = isDarkMode;
    const QString cleaned = cleanLatex(markdown);
    if (isPageLoaded) {
        sendContent(cleaned);
        return;
    }
    pendingMarkdown = cleaned;
    if (isTemplateLoading)
        return;
    isTemplateLoading = true;
    loadPage(Page::answer, isDarkMode);
}

void MathWebView::updateContentWithFollowUps(const QString& markdown, const QStringList& suggestions,
                                             bool isDarkMode)
{
    // Unlike updateContent, a follow-up page load starts whenever no page is loaded, whether or
    // not a load is already running.
    currentDarkMode = isDarkMode;
    const QString cleaned = cleanLatex(markdown);
    if (isPageLoaded) {
        sendContentWithFollowUps(cleaned, suggestions);
        return;
    }
    pendingMarkdown = cleaned;
    pendingSuggestions = suggestions;
    loadPage(Page::followUp, isDarkMode);
}

void MathWebView::clearContent()
{
    if (isPageLoaded) {
        evaluateJavaScript(QStringLiteral("clearContent();"));
        return;
    }
    // The pending text is dropped so that the fresh page shows its placeholder; the page uses the
    // last update's colour scheme.
    pendingMarkdown.reset();
    if (isTemplateLoading)
        return;
    isTemplateLoading = true;
    loadPage(Page::answer, currentDarkMode);
}

void MathWebView::resetProcessPool()
{
    // Only the flags are cleared, so the next update takes the not-loaded path and loads a page.
    isPageLoaded = false;
    isTemplateLoading = false;
    pendingMarkdown.reset();
}

void MathWebView::loadPage(Page page, bool isDarkMode)
{
    if (!view)
        return;
    // A new token per load makes messages from any earlier page fail the check in
    // receivePageMessage. ownLoadPending lets acceptNavigation accept the next data navigation.
    // The page loads without text; didFinish sends the pending text.
    pageToken = newPageToken();
    const QString html = page == Page::answer ? answerPageHTML(isDarkMode, QString(), pageToken)
                                              : followUpPageHTML(isDarkMode, QString(), pageToken);
    ownLoadPending = true;
    QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, pageURL()));
}

void MathWebView::sendContent(const QString& cleanedMarkdown)
{
    const std::optional<QString> literal = scriptStringLiteral(cleanedMarkdown);
    // Text that cannot be encoded is not sent, and the page keeps what it showed.
    if (!literal)
        return;
    evaluateLogged(QStringLiteral("setContent(") + *literal + QStringLiteral(");"), QStringLiteral("setContent"));
}

void MathWebView::sendContentWithFollowUps(const QString& cleanedMarkdown, const QStringList& suggestions)
{
    const std::optional<QString> literal = scriptStringLiteral(cleanedMarkdown);
    if (!literal)
        return;
    // The suggestions go in as a compact JSON array, giving a call such as
    // setContentWithFollowUps("…", ["a","b"]).
    const QString array = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(suggestions)).toJson(QJsonDocument::Compact));
    evaluateLogged(QStringLiteral("setContentWithFollowUps(") + *literal + QStringLiteral(", ") + array
                       + QStringLiteral(");"),
                   QStringLiteral("setContentWithFollowUps"));
}

// The engine reports no error of an evaluated script, so the call reports its own.
void MathWebView::evaluateLogged(const QString& call, const QString& functionName)
{
    // The wrapper returns null on success and the error's text on a throw, so the completion logs
    // only a valid, non-null result.
    const QString script = QStringLiteral("(function () { try { ") + call
                           + QStringLiteral(" return null; } catch (error) { return String(error); } })()");
    evaluateJavaScript(script, [functionName](const QVariant& error) {
        if (error.isValid() && !error.isNull())
            log(QStringLiteral("❌ JavaScript error in %1: %2").arg(functionName, excerpt(error.toString())));
    });
}

void MathWebView::evaluateJavaScript(const QString& script, ScriptCompletion completion)
{
    if (!view)
        return;
    // Ids count up from 1. A completion is stored only when one is given, and take removes it, so
    // each one runs at most once.
    const int requestId = nextScriptRequest++;
    if (completion)
        scriptCompletions.insert(requestId, std::move(completion));
    QMetaObject::invokeMethod(view, "evaluate", Q_ARG(QVariant, script), Q_ARG(QVariant, requestId));
}

void MathWebView::scriptFinished(int requestId, const QVariant& result)
{
    const ScriptCompletion completion = scriptCompletions.take(requestId);
    if (completion)
        completion(result);
}

void MathWebView::loadingChanged(int status, const QUrl& url, const QString& errorString)
{
    // Loads of any URL other than pageURL are ignored.
    if (url != pageURL())
        return;
    if (status == QWebEngineLoadingInfo::LoadSucceededStatus)
        didFinish();
    else if (status == QWebEngineLoadingInfo::LoadFailedStatus)
        log(QStringLiteral("❌ MathWebView: the answer page did not load: %1").arg(excerpt(errorString)));
}

void MathWebView::didFinish()
{
    isPageLoaded = true;
    isTemplateLoading = false;
    // Empty pending text is not sent, and the pending suggestions go only with non-empty text.
    // After the send, the page's height is read.
    if (pendingMarkdown && !pendingMarkdown->isEmpty()) {
        if (!pendingSuggestions.isEmpty()) {
            sendContentWithFollowUps(*pendingMarkdown, pendingSuggestions);
            pendingSuggestions.clear();
        } else {
            sendContent(*pendingMarkdown);
        }
        pendingMarkdown.reset();
    }
    // self turns a result that arrives after this view is destroyed into a no-op, and a null or
    // non-numeric height is ignored.
    QPointer<MathWebView> self(this);
    evaluateJavaScript(QStringLiteral("typeof pageHeight === 'function' ? pageHeight() : null"),
                       [self](const QVariant& height) {
                           bool isNumber = false;
                           const qreal value = height.toDouble(&isNumber);
                           if (!self || !isNumber || height.isNull())
                               return;
                           self->contentHeight = value;
                           if (self->onHeightChanged)
                               self->onHeightChanged(value);
                       });
    Q_EMIT pageFinishedLoading();
}

void MathWebView::receivePageMessage(const QString& token, const QString& name, const QJsonValue& body)
{
    // A message needs the current page's token, and an empty token is refused; nothing is
    // delivered without a handler.
    if (token.isEmpty() || token != pageToken || !messageHandler)
        return;
    messageHandler->didReceiveScriptMessage(name, body);
}

MathWebView::NavigationDecision MathWebView::decideNavigation(const QUrl& url, bool isLinkClick, bool isMainFrame,
                                                              bool isOwnLoad)
{
    // Only the view's own pending load of a data URL in the main frame loads. A main-frame link
    // click to http, https or mailto goes to the browser, and everything else is ignored.
    if (isOwnLoad && isMainFrame && url.scheme() == QLatin1String("data"))
        return NavigationDecision::load;
    if (isLinkClick && isMainFrame && isBrowsable(url))
        return NavigationDecision::openInBrowser;
    return NavigationDecision::ignore;
}

bool MathWebView::acceptNavigation(const QUrl& url, int navigationType, bool isMainFrame)
{
    const bool isLinkClick = navigationType == QWebEngineNavigationRequest::LinkClickedNavigation;
    // Accepting the own load clears ownLoadPending, so a later data navigation is ignored until
    // loadPage sets it again.
    const NavigationDecision decision = decideNavigation(url, isLinkClick, isMainFrame, ownLoadPending);
    if (decision == NavigationDecision::load)
        ownLoadPending = false;
    else if (decision == NavigationDecision::openInBrowser)
        openExternally(url);
    return decision == NavigationDecision::load;
}

void MathWebView::openExternally(const QUrl& url)
{
    // The scheme is checked again for a call made straight from QML. Nothing opens without an
    // installed environment that has a workspace.
    if (!isBrowsable(url))
        return;
    if (Environment::isInstalled() && env().platform && env().platform->workspace)
        env().platform->workspace->openURL(url);
}

void MathWebView::consoleMessage(int level, const QString& message, int lineNumber, const QString& sourceID)
{
    // Formatted as "message (source:line)".
    Q_EMIT pageConsoleMessage(QStringLiteral("%1 (%2:%3)").arg(message, sourceID).arg(lineNumber));
}

void MathWebView::renderProcessTerminated(int terminationStatus, int exitCode)
{
    log(QStringLiteral("❌ MathWebView: the web engine's renderer ended (status %1, exit code %2)")
            .arg(terminationStatus)
            .arg(exitCode));
    // With both flags cleared, the next update loads a fresh page; any pending text stays for it.
    isPageLoaded = false;
    isTemplateLoading = false;
    Q_EMIT rendererStopped();
}

}  // namespace tevu
