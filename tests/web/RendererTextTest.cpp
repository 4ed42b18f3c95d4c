// What the renderer does to text before the page sees it, and which navigations it lets through.

#include "support/TestRegistry.h"
#include "web/MathWebView.h"

#include <QTest>

using namespace tevu;

// Tests MathWebView's static helpers directly, so no window, engine or page is created.
class RendererTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanLatex_data();
    void cleanLatex();
    void scriptStringLiteral_data();
    void scriptStringLiteral();
    void initialTextCannotCloseItsElement();
    void navigation_data();
    void navigation();
};

void RendererTextTest::cleanLatex_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("inline formula in backslash parentheses") << R"(see \(x^2\) here)" << "see $x^2$ here";
    QTest::newRow("display formula in backslash brackets") << R"(\[\int_0^1 f\])" << R"($$\int_0^1 f$$)";
    QTest::newRow("thin space after digits becomes a comma") << R"(10\,000)" << "10,000";
    QTest::newRow("backslash space after a letter becomes a space") << R"(a\ b)" << "a b";
    QTest::newRow("backslash before colon, full stop and semicolon") << R"(x_1\: y^2\. z\;)" << "x_1: y^2. z;";
    QTest::newRow("backslash before a thin-space character") << QStringLiteral("a\\\u2009b") << QStringLiteral("a\u2009b");
    // The bracket after the double backslash is read as a display opener, so \[ becomes $$ and the
    // first backslash stays: a \\[2pt] b gives a \$$2pt] b.
    QTest::newRow("line break with a spacing option") << R"(a \\[2pt] b)" << R"(a \$$2pt] b)";
    QTest::newRow("commands keep their backslash") << R"(\alpha + \beta)" << R"(\alpha + \beta)";
    // Without a bracket after it, a double backslash before a newline passes through untouched.
    QTest::newRow("line break at the end of a line stays") << "a\\\\\nb" << "a\\\\\nb";
    QTest::newRow("code is changed like any text") << R"(`\(x\)`)" << "`$x$`";
    QTest::newRow("dollar delimiters untouched") << "$a$ and $$b$$" << "$a$ and $$b$$";
    // Inside formulas only a thin space between digits is turned into a comma; before a letter or
    // command, as in the next two rows, it is kept.
    QTest::newRow("thin space between digits inside a formula becomes a comma")
        << R"(\(10\,000\))" << "$10,000$";
    QTest::newRow("thin space before a differential inside a display formula stays")
        << R"($$\int x^2\,dx$$)" << R"($$\int x^2\,dx$$)";
    QTest::newRow("thin space before a unit inside a formula stays")
        << R"(\(10\,\text{kg}\))" << R"($10\,\text{kg}$)";
    QTest::newRow("medium, thick and plain spaces inside a formula stay")
        << R"($a\:b\;c\ d$ and a\ b)" << R"($a\:b\;c\ d$ and a b)";
    // Newlines inside the delimiters survive; only the delimiters themselves are rewritten.
    QTest::newRow("a formula over several lines keeps its spacing")
        << "\\[\na^2\\,b\n\\]" << "$$\na^2\\,b\n$$";
    QTest::newRow("an escaped dollar opens no formula") << R"(\$5 x\ y)" << R"(\$5 x y)";
    QTest::newRow("a dollar without its partner is prose") << R"(costs $5, a\ b)" << "costs $5, a b";
    QTest::newRow("empty") << "" << "";
}

void RendererTextTest::cleanLatex()
{
    QFETCH(QString, markdown);
    QFETCH(QString, cleaned);
    // cleanLatex is static and works on the markdown text alone.
    QCOMPARE(MathWebView::cleanLatex(markdown), cleaned);
}

void RendererTextTest::scriptStringLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    // Each expected literal is a double-quoted script string in which quotes, backslashes and line
    // controls are escaped.
    QTest::newRow("plain") << "hello" << R"("hello")";
    QTest::newRow("double quotes") << R"(say "hi")" << R"("say \"hi\"")";
    QTest::newRow("backslashes") << R"(a\b\\c)" << R"("a\\b\\\\c")";
    QTest::newRow("new lines and tabs") << "a\nb\r\tc" << R"("a\nb\r\tc")";
    // Back-quotes and ${ need no escape because the literal is not a template string.
    QTest::newRow("back-quotes stay") << "`x` ${y}" << R"("`x` ${y}")";
    // This helper leaves closing tags alone; answerPageHTML, tested below, escapes them when it
    // places text inside the page.
    QTest::newRow("closing script tag stays") << "</script>" << R"("</script>")";
    QTest::newRow("control character") << QStringLiteral("a\u0001b") << R"("a\u0001b")";
    QTest::newRow("empty") << "" << R"("")";
}

void RendererTextTest::scriptStringLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    // The helper returns an optional, and every row expects it to hold a value.
    QCOMPARE(MathWebView::scriptStringLiteral(text), std::optional<QString>(literal));
}

void RendererTextTest::initialTextCannotCloseItsElement()
{
    const QString html = MathWebView::answerPageHTML(false, QStringLiteral("</script><script>alert(1)</script>"));
    QVERIFY(!html.contains(QLatin1String("</script><script>alert")));
    QVERIFY(html.contains(QLatin1String(R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")")));
}

void RendererTextTest::navigation_data()
{
    using Decision = MathWebView::NavigationDecision;
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("linkClick");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("ownLoad");
    QTest::addColumn<Decision>("decision");
    // A data URL of generated HTML; whether it may load depends only on the frame and ownLoad
    // flags.
    const QUrl generated("data:text/html;charset=UTF-8,%3C%21DOCTYPE");
    // A load is allowed only in the main frame, for the view's own load and without a link click.
    QTest::newRow("the view's own page load") << generated << false << true << true << Decision::load;
    QTest::newRow("a page load the view did not start") << generated << false << true << false << Decision::ignore;
    QTest::newRow("a frame during the view's load") << generated << false << false << true << Decision::ignore;
    // Links clicked in the main frame with http, https or mailto go to the browser.
    QTest::newRow("a clicked web link") << QUrl("https://example.org/a") << true << true << false
                                        << Decision::openInBrowser;
    QTest::newRow("a clicked plain web link") << QUrl("http://example.org") << true << true << false
                                              << Decision::openInBrowser;
    QTest::newRow("a clicked mail link") << QUrl("mailto:a@example.org") << true << true << false
                                         << Decision::openInBrowser;
    // File and javascript schemes are ignored even when clicked.
    QTest::newRow("a clicked file link") << QUrl("file:///etc/passwd") << true << true << false << Decision::ignore;
    QTest::newRow("a clicked script link") << QUrl("javascript:alert(1)") << true << true << false
                                           << Decision::ignore;
    // Main-frame navigations that neither come from a click nor belong to the view's own load are
    // ignored, as are clicks inside frames.
    QTest::newRow("a script moving the page") << QUrl("https://example.org") << false << true << false
                                              << Decision::ignore;
    QTest::newRow("a link clicked in a frame") << QUrl("https://example.org") << true << false << false
                                               << Decision::ignore;
}

void RendererTextTest::navigation()
{
    QFETCH(QUrl, url);
    QFETCH(bool, linkClick);
    QFETCH(bool, mainFrame);
    QFETCH(bool, ownLoad);
    QFETCH(MathWebView::NavigationDecision, decision);
    QCOMPARE(MathWebView::decideNavigation(url, linkClick, mainFrame, ownLoad), decision);
}

// The moc output is included here because the Q_OBJECT class is defined in this source file.
TEVU_TEST(RendererTextTest)
#include "RendererTextTest.moc"
