#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

#include <QQuickItem>

class QQmlEngine;

namespace tevu {

class HeightMessageHandler;
class PageMessageReceiver;

struct MathWebViewConfiguration {
    // Receives the page's "heightChanged" and "followUpClicked" messages. Without one, the page has no
    // handlers: it reports no height, and a click on a suggestion fails inside the page.
    HeightMessageHandler* messageHandler = nullptr;
};

// The web view that shows a streamed model answer: markdown with mathematics, tables and highlighted code,
// rendered by a page that the view generates itself. The owner hands it the whole answer again after every
// change; the view cleans the LaTeX delimiters, passes the text into the page as a JSON string literal, keeps
// it pending while the page still loads, and reports the page's height and clicked suggestions through the
// message handler the owner gave it. Creating one loads and starts the web engine (its libraries come with
// its QML module; without them the view has no item, says why in the log and ignores updates): owners
// create it when their panel opens (or take one made ready by SpareAnswerView), never at start-up. Main
// thread only.
class MathWebView : public QObject {
    Q_OBJECT

public:
    using Configuration = MathWebViewConfiguration;

    // The view fills container, an item of a scene made by engine.
    MathWebView(QQmlEngine& engine, QQuickItem* container, Configuration configuration = {});
    ~MathWebView() override;

    // The page height read after the last page load.
    qreal contentHeight = 100;
    std::function<void(qreal height)> onHeightChanged;
    bool isPageLoaded = false;
    // A load of the answer page has started and not finished.
    bool isTemplateLoading = false;
    std::optional<QString> pendingMarkdown;
    // The colour scheme of the last update: used when the page must load without a new one.
    bool currentDarkMode = false;
    std::function<void(int index)> onFollowUpClicked;
    std::function<void(const QString& command)> onFollowUpCommand;
    QStringList pendingSuggestions;

    // Loads the answer page so that it is ready before the first text arrives, unless a page is loaded or
    // loading.
    void preloadTemplate(bool isDarkMode);
    void updateContent(const QString& markdown, bool isDarkMode);
    void updateContentWithFollowUps(const QString& markdown, const QStringList& suggestions, bool isDarkMode);
    // The placeholder again: on a loaded page at once, otherwise by loading the answer page.
    void clearContent();
    // The next update loads a fresh page.
    void resetProcessPool();

    using ScriptCompletion = std::function<void(const QVariant& result)>;
    // Runs script in the page; the completion (if any) gets its result, or an invalid value.
    void evaluateJavaScript(const QString& script, ScriptCompletion completion = {});

    // Moves the view, with its page as it stands, to fill container (an item of a scene made by the same
    // engine), for a panel that takes a view made before it.
    void moveInto(QQuickItem* container);
    // The web view's item, for the owner to show, hide or stack it.
    QQuickItem* item() const { return view; }

    // The page's LaTeX delimiters: \( \) become $, \[ \] become $$. Outside formulas a backslash between a
    // run of letters, digits, "_^{}" and a space or ":.,;" goes; inside them only a thin space between
    // digits becomes a comma, and the other spacing commands stay.
    static QString cleanLatex(const QString& markdown);
    // The text as a JavaScript string literal with its quotes (JSON), or nothing if it cannot be encoded.
    static std::optional<QString> scriptStringLiteral(const QString& text);
    // The two generated pages, for a colour scheme and the text shown at load. pageToken identifies the
    // page to the host; messages without it are not the page's.
    static QString answerPageHTML(bool isDarkMode, const QString& initialText, const QString& pageToken = {});
    static QString followUpPageHTML(bool isDarkMode, const QString& initialText, const QString& pageToken = {});
    // Where the generated pages live: their bundled scripts and styles are found relative to it.
    static QUrl pageURL();

    // What the view does with a navigation the page or the user started.
    enum class NavigationDecision { load, openInBrowser, ignore };
    Q_ENUM(NavigationDecision)
    static NavigationDecision decideNavigation(const QUrl& url, bool isLinkClick, bool isMainFrame,
                                               bool isOwnLoad);

    // For the view's item (MathWebViewItem.qml); not for owners.
    Q_INVOKABLE bool acceptNavigation(const QUrl& url, int navigationType, bool isMainFrame);
    Q_INVOKABLE void openExternally(const QUrl& url);
    Q_INVOKABLE void loadingChanged(int status, const QUrl& url, const QString& errorString);
    Q_INVOKABLE void scriptFinished(int requestId, const QVariant& result);
    Q_INVOKABLE void consoleMessage(int level, const QString& message, int lineNumber, const QString& sourceID);
    Q_INVOKABLE void renderProcessTerminated(int terminationStatus, int exitCode);

Q_SIGNALS:
    // A page finished loading (after the pending text was sent). For tests and diagnostics.
    void pageFinishedLoading();
    void pageConsoleMessage(const QString& message);
    // The engine's renderer of the page ended (it crashed, was killed, or could not start): the page is gone,
    // and the next update loads it again in a new one.
    void rendererStopped();

private:
    friend class PageMessageReceiver;
    enum class Page { answer, followUp };

    void loadPage(Page page, bool isDarkMode);
    void sendContent(const QString& cleanedMarkdown);
    void sendContentWithFollowUps(const QString& cleanedMarkdown, const QStringList& suggestions);
    void evaluateLogged(const QString& call, const QString& functionName);
    void didFinish();
    void receivePageMessage(const QString& token, const QString& name, const QJsonValue& body);
    QString messageShimSource() const;

    QPointer<QQuickItem> view;
    QPointer<HeightMessageHandler> messageHandler;
    PageMessageReceiver* receiver = nullptr;
    QString pageToken;
    bool ownLoadPending = false;
    int nextScriptRequest = 1;
    QHash<int, ScriptCompletion> scriptCompletions;
};

}  // namespace tevu
