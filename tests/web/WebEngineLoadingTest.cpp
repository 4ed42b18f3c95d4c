// The web engine loads with the first answer view, not with the program: an idle tevu holds none of its
// libraries. Where the engine is missing, a view says so and stays inert instead of taking the panel down.

#include "PageFixture.h"
#include "support/LogCapture.h"
#include "support/ProcessTree.h"
#include "support/TestRegistry.h"
#include "web/WebEngineSetup.h"

#include <QDir>
#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <csignal>

using namespace tevu;
using namespace tevu::test;

// Qt's own setter of the application's shared OpenGL context (exported by Qt GUI, declared privately).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

bool mapsWebEngine()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// Hands the engine another file for the view's item.
class WithoutTheEngine : public QQmlAbstractUrlInterceptor {
public:
    explicit WithoutTheEngine(QUrl replacement) : replacement(std::move(replacement)) {}
    QUrl intercept(const QUrl& url, DataType type) override
    {
        return type == QmlFile && url.fileName() == QLatin1String("MathWebViewItem.qml") ? replacement : url;
    }

private:
    QUrl replacement;
};

// Read as the program is loaded, before any test made a view: what the program itself links.
const bool engineMappedAtStart = mapsWebEngine();

}  // namespace

class WebEngineLoadingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theProgramDoesNotLoadTheEngine();
    void theFirstViewLoadsTheEngineAndRendersAnAnswer();
    void aMissingEngineIsLoggedAndTheViewStaysInert();
    void anEngineNotPreparedIsRefusedWithoutACrash();
    void whereTheSandboxCannotRunTheEngineRunsWithoutIt_data();
    void whereTheSandboxCannotRunTheEngineRunsWithoutIt();
    void aRendererThatEndsIsReplacedByTheNextUpdate();
};

void WebEngineLoadingTest::theProgramDoesNotLoadTheEngine()
{
    QVERIFY2(!engineMappedAtStart, "the web engine's libraries are linked into the program");
}

void WebEngineLoadingTest::theFirstViewLoadsTheEngineAndRendersAnAnswer()
{
    PageFixture page;
    QVERIFY(page.view().item());
    page.view().updateContent(QStringLiteral("**Zoë's** café: $e^{i\\pi} + 1 = 0$ 日本語 🎉"), false);
    QVERIFY(page.waitForLoads());
    QVERIFY(mapsWebEngine());
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector('#content strong').textContent")).toString(),
             QStringLiteral("Zoë's"));
    QVERIFY(page.evaluate(QStringLiteral("document.querySelectorAll('#content .katex').length")).toInt() > 0);
    QVERIFY(page.evaluate(QStringLiteral("document.getElementById('content').textContent")).toString().contains(
        QStringLiteral("日本語 🎉")));
    // The page's messages come through the engine's channel, loaded with it.
    QVERIFY(page.flushMessages());
}

void WebEngineLoadingTest::aMissingEngineIsLoggedAndTheViewStaysInert()
{
    // The view's item as it would be on a system without the engine: its import names a module that is not
    // installed.
    QTemporaryDir folder;
    const QString itemFile = folder.filePath(QStringLiteral("MathWebViewItem.qml"));
    QFile item(itemFile);
    QVERIFY(item.open(QIODevice::WriteOnly));
    item.write("import QtQuick\nimport TevuNoSuchWebEngine\nWebEngineView {}\n");
    item.close();
    WithoutTheEngine interceptor(QUrl::fromLocalFile(itemFile));

    FakeEnvironment environment;
    LogCapture log;
    QQmlEngine engine;
    engine.addUrlInterceptor(&interceptor);
    QQuickWindow window;
    MathWebView view(engine, window.contentItem());

    QVERIFY(!view.item());
    QVERIFY(log.containsStartingWith(QStringLiteral("❌ MathWebView: the web view could not be created (is Qt "
                                                    "WebEngine's QML module installed?): ")));
    const QStringList lines = log.lines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QString& line) { return line.contains(QStringLiteral("TevuNoSuchWebEngine")); }));
    // Updates, a follow-up and a script find no view and do nothing.
    view.preloadTemplate(true);
    view.updateContent(QStringLiteral("an answer"), true);
    view.updateContentWithFollowUps(QStringLiteral("an answer"), {QStringLiteral("more")}, true);
    view.clearContent();
    bool answered = false;
    view.evaluateJavaScript(QStringLiteral("1"), [&](const QVariant&) { answered = true; });
    QVERIFY(!view.isPageLoaded);
    QVERIFY(!answered);
}

void WebEngineLoadingTest::anEngineNotPreparedIsRefusedWithoutACrash()
{
    // A program that made its application object without prepareWebEngine() has no shared context.
    QOpenGLContext* prepared = QOpenGLContext::globalShareContext();
    QVERIFY(prepared);
    qt_gl_set_global_share_context(nullptr);
    FakeEnvironment environment;
    LogCapture log;
    QQmlEngine engine;
    QQuickWindow window;
    MathWebView view(engine, window.contentItem());
    qt_gl_set_global_share_context(prepared);

    QVERIFY(!view.item());
    QVERIFY(log.contains(QStringLiteral(
        "❌ MathWebView: the web engine was not prepared before the application started: no answer view")));
    view.updateContent(QStringLiteral("an answer"), true);
    QVERIFY(!view.isPageLoaded);
}

void WebEngineLoadingTest::whereTheSandboxCannotRunTheEngineRunsWithoutIt_data()
{
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<bool>("namespacesWork");
    QTest::addColumn<QString>("line");  // empty: the sandbox runs
    QTest::addColumn<bool>("namespacesAsked");
    QTest::newRow("a user on a usual system") << false << true << QString() << true;
    QTest::newRow("root") << true << true
                          << QStringLiteral("⚠️ tevu runs as root, where the web engine's sandbox does not run: the "
                                            "answer view runs without it")
                          << false;
    QTest::newRow("a user where no user namespaces may be made")
        << false << false
        << QStringLiteral("⚠️ This system lets tevu make no user namespaces, which the web engine's sandbox needs: "
                          "the answer view runs without it")
        << true;
}

void WebEngineLoadingTest::whereTheSandboxCannotRunTheEngineRunsWithoutIt()
{
    QFETCH(bool, isRoot);
    QFETCH(bool, namespacesWork);
    QFETCH(QString, line);
    QFETCH(bool, namespacesAsked);
    bool asked = false;
    const auto why = sandboxUnavailable(isRoot, [&] {
        asked = true;
        return namespacesWork;
    });
    QCOMPARE(why.value_or(QString()), line);
    QCOMPARE(asked, namespacesAsked);
}

void WebEngineLoadingTest::aRendererThatEndsIsReplacedByTheNextUpdate()
{
    PageFixture page;
    page.view().updateContent(QStringLiteral("first answer"), false);
    QVERIFY(page.waitForLoads());
    // The page's renderer, a child process of the engine's, ends as a crash or a kill would end it.
    const QList<qint64> renderers = ProcessTree().webEngineRenderersBelow(QCoreApplication::applicationPid());
    QVERIFY(!renderers.isEmpty());
    QSignalSpy stopped(&page.view(), &MathWebView::rendererStopped);
    LogCapture log;
    for (qint64 pid : renderers)
        ::kill(pid_t(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() > 0, 30000);
    QVERIFY(log.containsStartingWith(QStringLiteral("❌ MathWebView: the web engine's renderer ended (status ")));
    QVERIFY(!page.view().isPageLoaded);

    page.view().updateContent(QStringLiteral("Zoë's second answer 🎉"), false);
    QVERIFY(page.waitForLoads(2));
    QCOMPARE(page.evaluate(QStringLiteral("document.getElementById('content').textContent")).toString().trimmed(),
             QStringLiteral("Zoë's second answer 🎉"));
}

TEVU_TEST(WebEngineLoadingTest)
#include "WebEngineLoadingTest.moc"
