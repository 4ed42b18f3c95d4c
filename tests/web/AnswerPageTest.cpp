// The answer page in the real web engine: what it shows, what it posts, and what model output cannot do.

#include "PageFixture.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/EventLoopWait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// The web engine is slow to start on a busy machine; these waits are bounds, not delays.
constexpr int pageWait = PageFixture::waitLimit;
}  // namespace

// Each slot is one test of the answer page; most build their own `PageFixture`, while the
// table-driven ones share one page through `loadedPage`.
class AnswerPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshPageShowsTheShimmerAndPostsNothing();
    void threeUpdatesBeforeTheLoadShowOnlyTheThird();
    void emptyTextBeforeTheLoadKeepsThePlaceholder();
    void markdownMathsCodeAndTablesRender();
    void mathsInsideCodeStaysAsWritten();
    void streamedUpdatesShowWhatAWholeRenderShows_data();
    void streamedUpdatesShowWhatAWholeRenderShows();
    void modelOutputIsInert_data();
    void modelOutputIsInert();
    void textReachesThePageUnchanged_data();
    void textReachesThePageUnchanged();
    void suggestionsAreTextAndClicksReportTheirIndex();
    void emptySuggestionListShowsOnlyTheAnswer();
    void heightMessagesReachTheOwner();
    void messagesOfAnotherPageAreIgnored();
    void unexpectedMessageBodiesChangeNothing();
    void withoutAHandlerThePageReportsNothing();
    void scrollsToTheEndOnlyWhenTheReaderIsNearIt_data();
    void scrollsToTheEndOnlyWhenTheReaderIsNearIt();
    void clearContentBringsThePlaceholderBack();
    void resetLoadsAFreshPage();
    void linksOpenInTheBrowserAndThePageStays();
    void darkAndLightPagesUseTheirColours();
    void cleanupTestCase();

private:
    // One loaded page for the rows of a table: starting the engine's page costs seconds.
    PageFixture& loadedPage();
    // Built on the first `loadedPage` call and released in `cleanupTestCase`.
    std::unique_ptr<PageFixture> sharedPage;
};

// The first call builds the fixture, preloads the light template, waits for it and stops the
// placeholder's animation; every call clears the content, so each row starts from the placeholder
// whatever the row before it left.
PageFixture& AnswerPageTest::loadedPage()
{
    if (!sharedPage) {
        sharedPage = std::make_unique<PageFixture>();
        sharedPage->view().preloadTemplate(false);
        // A failed load only warns; the row's later evaluations then fail on their own.
        if (!sharedPage->waitForLoads())
            qWarning("the shared page did not load");
        // A placeholder that shimmers for the whole run costs the software renderer every frame and slows
        // the tests after it; these rows never look at it.
        sharedPage->evaluate(QStringLiteral(
            "document.querySelectorAll('.shimmer-line').forEach(line => line.style.animation = 'none')"));
    }
    // Runs on every call, not only the first: rows rely on starting empty.
    sharedPage->view().clearContent();
    return *sharedPage;
}

void AnswerPageTest::cleanupTestCase()
{
    sharedPage.reset();
}

// Preloading marks the template as loading at once; after the load the view reports the page
// loaded and no longer loading.
void AnswerPageTest::freshPageShowsTheShimmerAndPostsNothing()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.view().isTemplateLoading);
    QVERIFY(page.waitForLoads());
    QVERIFY(page.view().isPageLoaded);
    QVERIFY(!page.view().isTemplateLoading);

    const QJsonObject state = page.evaluateJson(QStringLiteral(R"({
        shimmer: getComputedStyle(document.getElementById('shimmer')).display,
        lines: document.querySelectorAll('#shimmer .shimmer-line').length,
        content: getComputedStyle(document.getElementById('content')).display,
        animation: getComputedStyle(document.querySelector('.shimmer-line')).animationName })"))
                                  .toObject();
    // The shimmer shows five lines, the content is hidden and the animation is the one named
    // `shimmer`.
    QCOMPARE(state.value("shimmer").toString(), QStringLiteral("block"));
    QCOMPARE(state.value("lines").toInt(), 5);
    QCOMPARE(state.value("content").toString(), QStringLiteral("none"));
    QCOMPARE(state.value("animation").toString(), QStringLiteral("shimmer"));

    // One height read by the view after the load, then the one this test asks for: nothing from the page.
    TEVU_TRY_COMPARE(page.heights.size(), 1, pageWait);
    // `flushMessages` adds exactly one height, the round trip it asks for, giving 2.
    QVERIFY(page.flushMessages());
    QCOMPARE(page.heights.size(), 2);
    QVERIFY(page.followUpIndexes.isEmpty());
    QVERIFY(page.followUpCommands.isEmpty());
}

// Updates made before the load keep only the latest; after the one load the page holds "third" and
// nothing stays pending.
void AnswerPageTest::threeUpdatesBeforeTheLoadShowOnlyTheThird()
{
    PageFixture page;
    page.view().updateContent(QStringLiteral("first"), false);
    page.view().updateContent(QStringLiteral("second"), false);
    page.view().updateContent(QStringLiteral("third"), false);
    QVERIFY(page.waitForLoads());
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("fullContent")).toString(), QStringLiteral("third"), pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("document.getElementById('content').textContent.trim()")).toString(),
             QStringLiteral("third"));
    QVERIFY(!page.view().pendingMarkdown);
    QCOMPARE(page.loads, 1);
}

// An empty text before the load is kept pending as an empty string, not dropped, and the page
// still loads on its placeholder.
void AnswerPageTest::emptyTextBeforeTheLoadKeepsThePlaceholder()
{
    PageFixture page;
    page.view().updateContent(QString(), false);
    QVERIFY(page.waitForLoads());
    QCOMPARE(page.evaluate(QStringLiteral("getComputedStyle(document.getElementById('shimmer')).display")).toString(),
             QStringLiteral("block"));
    // Not sent, and not cleared either.
    QCOMPARE(page.view().pendingMarkdown, std::optional<QString>(QString()));
}

// Checks one text through every renderer: heading, bold, KaTeX inline inside a paragraph, a
// display block inside `div.math-block`, highlight.js keywords in the fenced code and table cells;
// the shimmer goes once content arrives.
void AnswerPageTest::markdownMathsCodeAndTablesRender()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    page.view().updateContent(QStringLiteral("# Title\n\nSome **bold** text with \\(x^2\\) inline.\n\n"
                                             "$$\n\\int_0^1 x\\,dx\n$$\n\n"
                                             "```python\ndef f(x):\n    return x * 2\n```\n\n"
                                             "| a | b |\n|---|---|\n| 1 | 2 |\n"),
                              false);
    // Waits until the page holds some text before reading what it drew.
    TEVU_TRY_VERIFY(page.evaluate(QStringLiteral("fullContent.length")).toInt() > 0, pageWait);
    const QJsonObject state = page.evaluateJson(QStringLiteral(R"({
        heading: document.querySelector('#content h1').textContent,
        strong: document.querySelector('#content strong').textContent,
        inlineMaths: document.querySelectorAll('#content p .katex').length,
        displayBlocks: document.querySelectorAll('#content div.math-block .katex-display').length,
        highlighted: document.querySelectorAll('#content pre code.hljs .hljs-keyword').length,
        cells: document.querySelectorAll('#content table td').length,
        shimmer: getComputedStyle(document.getElementById('shimmer')).display })"))
                                  .toObject();
    QCOMPARE(state.value("heading").toString(), QStringLiteral("Title"));
    QCOMPARE(state.value("strong").toString(), QStringLiteral("bold"));
    QCOMPARE(state.value("inlineMaths").toInt(), 1);
    QCOMPARE(state.value("displayBlocks").toInt(), 1);
    QVERIFY(state.value("highlighted").toInt() >= 2);  // def, return
    // The header row of a markdown table becomes `th` cells, so only the `1 | 2` row counts as 2
    // `td`.
    QCOMPARE(state.value("cells").toInt(), 2);
    QCOMPARE(state.value("shimmer").toString(), QStringLiteral("none"));
}

// Dollar signs inside inline and fenced code must reach the page as typed, with no KaTeX element
// anywhere.
void AnswerPageTest::mathsInsideCodeStaysAsWritten()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    page.view().updateContent(QStringLiteral("Run `echo $HOME$` then:\n\n```sh\necho $PATH and $USER\n```\n"), false);
    TEVU_TRY_VERIFY(page.evaluate(QStringLiteral("fullContent.length")).toInt() > 0, pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector('#content p code').textContent")).toString(),
             QStringLiteral("echo $HOME$"));
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector('#content pre code').textContent")).toString(),
             QStringLiteral("echo $PATH and $USER\n"));
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelectorAll('#content .katex').length")).toInt(), 0);
}

// An update renders only the blocks that changed; at every step the page must show exactly what rendering
// the whole text at once shows. Each row streams its answers in pieces of `step` characters, one after the
// other, as the panel does when a follow-up replaces an answer.
void AnswerPageTest::streamedUpdatesShowWhatAWholeRenderShows_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("step");
    const QString mixed = QStringLiteral(
        "# Sums\n\nThe series $\\sum_k 2^{-k}$ converges:\n\n$$\n\\sum_{k=0}^{\\infty} 2^{-k} = 2\n$$\n\n"
        "1. first\n2. second, with `code $x$`\n\n   still the second\n3. third\n\n"
        "```js\nconst total = [1, 2].reduce((a, b) => a + b);\n```\n\n"
        "| k | term |\n|---|---|\n| 0 | 1 |\n| 1 | 1/2 |\n\n> quoted **text**\n\n---\n\nThe end.");
    QTest::newRow("markdown, maths, a loose list, code and a table") << QStringList{mixed} << 5;
    QTest::newRow("the same in larger pieces") << QStringList{mixed} << 37;
    // The same block at several places, with rules between, as the renderer decides which blocks
    // changed.
    QTest::newRow("repeated blocks") << QStringList{QStringLiteral("same\n\nother\n\nsame\n\n---\n\nsame\n\n---")}
                                     << 3;
    // The definition at the end changes how an earlier paragraph renders once it arrives.
    QTest::newRow("a reference link defined after its use")
        << QStringList{QStringLiteral("See [the docs][d].\n\nMore text.\n\n[d]: https://example.com/docs\n")} << 4;
    // An HTML element opened in one block and closed in a later one.
    QTest::newRow("raw HTML that spans blocks")
        << QStringList{QStringLiteral("before\n\n<div>\n\ninside *it*\n\n</div>\n\nafter <b>bold\n\nnext")} << 6;
    // A `$$` formula stays open across a blank line until its close arrives two characters at a
    // time.
    QTest::newRow("a display formula closed late")
        << QStringList{QStringLiteral("text\n\n$$\na = b\n\nc = d\n$$\n\nafter $x$ and $y")} << 2;
    // Rows with two answers stream the second straight after the first, with no clear between
    // them.
    QTest::newRow("an answer with raw HTML, then one without")
        << QStringList{QStringLiteral("one <b>two\n\nthree"), QStringLiteral("one\n\nthree")} << 40;
    QTest::newRow("the same blocks with other formulas")
        << QStringList{QStringLiteral("$$x^2$$\n\nwhere $a$ is"), QStringLiteral("$$y^3$$\n\nwhere $b$ is")} << 40;
    QTest::newRow("a follow-up answer that starts over")
        << QStringList{mixed, QStringLiteral("# Sums\n\nA shorter answer with $x$.\n\n```\nplain\n```")} << 11;
}

// Runs the streamed prefixes of each answer through the shared page and compares the page with a
// whole render after every step, then checks that follow-up suggestions are appended and dropped
// again by the next update.
void AnswerPageTest::streamedUpdatesShowWhatAWholeRenderShows()
{
    QFETCH(QStringList, answers);
    QFETCH(int, step);
    PageFixture& page = loadedPage();
    // What setting the whole render as the page's HTML shows.
    const auto shows = [&](const QString& wholeHtml) {
        return page
            .evaluate(QStringLiteral("document.getElementById('content').innerHTML === "
                                     "Object.assign(document.createElement('div'), { innerHTML: %1 }).innerHTML")
                          .arg(wholeHtml))
            .toBool();
    };
    // Evaluated in the page, this renders the page's current full text in one go.
    const QString whole = QStringLiteral("renderContent(fullContent)");
    for (const QString& answer : answers) {
        // Prefixes grow by `step` until one reaches the end; `left` stops at the answer's size, so
        // the last prefix is the whole answer: size 10 with step 4 gives 4, 8 and 10.
        for (qsizetype length = step; length < answer.size() + step; length += step) {
            const QString shown = answer.left(length);
            page.view().updateContent(shown, false);
            // On a mismatch the failure prints the prefix length, what the page shows and what a
            // whole render gives.
            if (!shows(whole))
                QFAIL(qPrintable(QStringLiteral("after %1 characters the page shows\n%2\ninstead of\n%3")
                                     .arg(shown.size())
                                     .arg(page.evaluate(QStringLiteral("document.getElementById('content').innerHTML"))
                                              .toString(),
                                          page.evaluate(QStringLiteral("renderContent(fullContent)")).toString())));
        }
    }
    // Unless the first answer has no dollar sign, some maths must have rendered as KaTeX.
    QVERIFY(page.evaluate(QStringLiteral("document.querySelectorAll('#content .katex').length")).toInt() > 0
            || !answers.first().contains(QLatin1Char('$')));

    // The suggestions follow the answer and go with the next update.
    page.view().updateContentWithFollowUps(answers.last(), {QStringLiteral("Why?")}, false);
    QVERIFY(shows(whole + QStringLiteral(" + followUpBlock(['Why?'])")));
    // A plain update after the suggestions leaves only the answer.
    page.view().updateContent(answers.last() + QStringLiteral("\n\nMore."), false);
    QVERIFY(shows(whole));
}

// Each row is model output that would run script or reach out if rendered as given; each sets
// `window.hacked` to its own number if it runs.
void AnswerPageTest::modelOutputIsInert_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("an image whose error handler runs script")
        << QStringLiteral("look <img src=x onerror=\"window.hacked = 1\"> here");
    QTest::newRow("a script element") << QStringLiteral("<script>window.hacked = 2</script>text");
    QTest::newRow("a javascript link in KaTeX") << QStringLiteral("see \\(\\href{javascript:window.hacked=3}{here}\\)");
    QTest::newRow("a javascript link in markdown") << QStringLiteral("[click](javascript:window.hacked=4)");
    QTest::newRow("an inline event handler") << QStringLiteral("<div onmouseover=\"window.hacked = 5\">x</div>");
    QTest::newRow("an iframe") << QStringLiteral("<iframe src=\"javascript:parent.hacked=6\"></iframe>");
    // A picture from the network must not load.
    QTest::newRow("a picture from the network") << QStringLiteral("![x](https://example.invalid/x.png)");
}

// After the text is drawn and a message round trip has passed, nothing may have run, no handler
// attribute, script or iframe may remain, no link may carry `javascript`, and no picture may have
// loaded.
void AnswerPageTest::modelOutputIsInert()
{
    QFETCH(QString, markdown);
    PageFixture& page = loadedPage();
    page.view().updateContent(markdown, false);
    TEVU_TRY_VERIFY(page.evaluate(QStringLiteral("fullContent.length")).toInt() > 0, pageWait);
    // Give a picture's error handler time to fire, were it there.
    QVERIFY(page.flushMessages());
    // An image counts as loaded only if it completed with a natural width above zero.
    const QJsonObject state = page.evaluateJson(QStringLiteral(R"({
        hacked: typeof window.hacked,
        handlers: document.querySelectorAll('#content [onerror], #content [onmouseover], #content [onload]').length,
        scripts: document.querySelectorAll('#content script, #content iframe').length,
        javascriptLinks: Array.from(document.querySelectorAll('#content a')).filter(
            a => (a.getAttribute('href') || '').toLowerCase().includes('javascript')).length,
        networkPictures: Array.from(document.querySelectorAll('#content img')).filter(
            img => img.complete && img.naturalWidth > 0).length })"))
                                  .toObject();
    QCOMPARE(state.value("hacked").toString(), QStringLiteral("undefined"));
    QCOMPARE(state.value("handlers").toInt(), 0);
    QCOMPARE(state.value("scripts").toInt(), 0);
    QCOMPARE(state.value("javascriptLinks").toInt(), 0);
    QCOMPARE(state.value("networkPictures").toInt(), 0);
}

// Texts that would change or break if pasted raw into a script string or an HTML `script` block.
void AnswerPageTest::textReachesThePageUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("double quotes") << QStringLiteral("she said \"hi\"");
    QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
    QTest::newRow("backslashes") << QStringLiteral("C:\\path\\to \\\\ end\\");
    QTest::newRow("new lines and tabs") << QStringLiteral("one\ntwo\r\nthree\tfour");
    QTest::newRow("back-quotes") << QStringLiteral("`code` and ```fence``` and ${template}");
    QTest::newRow("a closing script tag") << QStringLiteral("</script><script>window.hacked=1</script>");
    // U+2028 and U+2029 count as line terminators in JavaScript source.
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("characters beyond the basic plane") << QStringLiteral("∑ 𝕏 😀");
}

void AnswerPageTest::textReachesThePageUnchanged()
{
    QFETCH(QString, text);
    PageFixture& page = loadedPage();
    // cleanLatex runs first; none of these texts has a sequence it changes.
    QCOMPARE(MathWebView::cleanLatex(text), text);
    page.view().updateContent(text, false);
    // The page must hold the text character for character, and none of it may have run.
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("fullContent")).toString(), text, pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("typeof window.hacked")).toString(), QStringLiteral("undefined"));
}

// Suggestions are set with the answer before the load and drawn once it loads; their markup must
// appear as text, and a click must report the suggestion's index.
void AnswerPageTest::suggestionsAreTextAndClicksReportTheirIndex()
{
    PageFixture page;
    const QStringList suggestions{QStringLiteral("Why is <b>x</b> > y & z?"), QStringLiteral("Second"),
                                  QStringLiteral("<img src=x onerror=\"window.hacked=1\">")};
    page.view().updateContentWithFollowUps(QStringLiteral("The answer."), suggestions, true);
    QVERIFY(page.waitForLoads());
    // Nothing stays pending once the page has loaded.
    QVERIFY(page.view().pendingSuggestions.isEmpty());
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("document.querySelectorAll('.followup-item').length")).toInt(),
                              3, pageWait);
    const QJsonObject state = page.evaluateJson(QStringLiteral(R"({
        title: document.querySelector('.followup-title').textContent,
        texts: Array.from(document.querySelectorAll('.followup-text')).map(t => t.textContent),
        elements: document.querySelectorAll('.followup-text *').length,
        conversationRules: Array.from(document.styleSheets).some(s => { try {
            return Array.from(s.cssRules).some(r => r.selectorText === '.user-msg'); } catch (e) { return false; } }) })"))
                                  .toObject();
    QCOMPARE(state.value("title").toString(), QStringLiteral("Related"));
    // The shown texts must equal the suggestions exactly, markup included, with no element inside
    // them.
    QCOMPARE(state.value("texts").toArray().toVariantList(), QVariant(suggestions).toList());
    QCOMPARE(state.value("elements").toInt(), 0);
    QCOMPARE(state.value("conversationRules").toBool(), false);  // the follow-up page has none

    page.evaluate(QStringLiteral("document.querySelectorAll('.followup-item')[1].click()"));
    // Clicking the second item reports index 1.
    TEVU_TRY_COMPARE(page.followUpIndexes, QList<int>{1}, pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("typeof window.hacked")).toString(), QStringLiteral("undefined"));
}

// An empty answer with an empty suggestion list, sent after the load, hides the placeholder and
// shows the empty content with no follow-up section.
void AnswerPageTest::emptySuggestionListShowsOnlyTheAnswer()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    page.view().updateContentWithFollowUps(QString(), {}, false);
    TEVU_TRY_COMPARE(
        page.evaluate(QStringLiteral("getComputedStyle(document.getElementById('content')).display")).toString(),
        QStringLiteral("block"), pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelectorAll('.followup-section').length")).toInt(), 0);
    QCOMPARE(page.evaluate(QStringLiteral("getComputedStyle(document.getElementById('shimmer')).display")).toString(),
             QStringLiteral("none"));
}

// The view's `contentHeight` keeps the height it read after the load; every later height the page
// posts is only appended to the fixture's `heights`.
void AnswerPageTest::heightMessagesReachTheOwner()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    TEVU_TRY_COMPARE(page.heights.size(), 1, pageWait);
    const qreal placeholderHeight = page.heights.last();
    QCOMPARE(page.view().contentHeight, placeholderHeight);

    page.view().updateContent(QStringLiteral("line\n\n").repeated(60), false);
    TEVU_TRY_VERIFY(page.heights.size() >= 2, pageWait);
    const qreal tall = page.heights.last();
    // Sixty short paragraphs must measure over 600.
    QVERIFY2(tall > 600, qPrintable(QString::number(tall)));
    // A message does not change the height read at load.
    QCOMPARE(page.view().contentHeight, placeholderHeight);

    page.view().updateContent(QStringLiteral("one line"), false);
    TEVU_TRY_VERIFY(page.heights.size() >= 3, pageWait);
    // Shorter than the view itself: the page reports what it shows, so its owner can shrink.
    QVERIFY2(page.heights.last() < 120, qPrintable(QString::number(page.heights.last())));
}

// Messages posted with a forged page token, or with the token removed, must not reach the owner.
void AnswerPageTest::messagesOfAnotherPageAreIgnored()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    QVERIFY(page.flushMessages());
    const qsizetype before = page.heights.size();
    page.evaluate(QStringLiteral("document.querySelector('meta[name=\"tevu-page-token\"]').content = 'forged';"
                                 "tevuMessageHandlers.heightChanged.postMessage(4321);"
                                 "tevuMessageHandlers.followUpClicked.postMessage(2);"));
    page.evaluate(QStringLiteral("document.querySelector('meta[name=\"tevu-page-token\"]').remove();"
                                 "tevuMessageHandlers.heightChanged.postMessage(1234);"));
    // A page message from the view's own page still arrives after them, so they had their chance.
    page.view().resetProcessPool();
    page.view().updateContent(QStringLiteral("fresh"), false);
    // Waits until two loads have happened in all.
    QVERIFY(page.waitForLoads(2));
    QVERIFY(page.flushMessages());
    QVERIFY(!page.heights.mid(before).contains(4321));
    QVERIFY(!page.heights.mid(before).contains(1234));
    QVERIFY(page.followUpIndexes.isEmpty());
}

// Height messages that are not numbers and follow-up messages that are not whole numbers are
// dropped; a string on `followUpClicked` arrives as a command instead.
void AnswerPageTest::unexpectedMessageBodiesChangeNothing()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    QVERIFY(page.flushMessages());
    const qsizetype before = page.heights.size();
    page.evaluate(QStringLiteral("tevuMessageHandlers.heightChanged.postMessage('tall');"
                                 "tevuMessageHandlers.followUpClicked.postMessage({index: 1});"
                                 "tevuMessageHandlers.followUpClicked.postMessage(true);"
                                 "tevuMessageHandlers.followUpClicked.postMessage(1.5);"
                                 "tevuMessageHandlers.followUpClicked.postMessage('summarise');"));
    QVERIFY(page.flushMessages());
    // The one new height is the one `flushMessages` asks for.
    QCOMPARE(page.heights.size(), before + 1);
    QVERIFY(page.followUpIndexes.isEmpty());
    QCOMPARE(page.followUpCommands, QStringList{QStringLiteral("summarise")});
}

// With `false` as its second argument the fixture's page has no `tevuMessageHandlers`, as the
// check below shows.
void AnswerPageTest::withoutAHandlerThePageReportsNothing()
{
    PageFixture page({650, 314}, false);
    page.view().updateContentWithFollowUps(QStringLiteral("answer"), {QStringLiteral("more")}, false);
    QVERIFY(page.waitForLoads());
    QCOMPARE(page.evaluate(QStringLiteral("typeof window.tevuMessageHandlers")).toString(),
             QStringLiteral("undefined"));
    // The click fails inside the page; nothing reaches the owner.
    page.evaluate(QStringLiteral("document.querySelector('.followup-item').click()"));
    // Evaluating `1` shows the page still runs scripts after the failed click.
    QCOMPARE(page.evaluate(QStringLiteral("1")).toInt(), 1);
    QVERIFY(page.followUpIndexes.isEmpty());
    QCOMPARE(page.heights.size(), 1);  // the view's own read after the load
}

void AnswerPageTest::scrollsToTheEndOnlyWhenTheReaderIsNearIt_data()
{
    QTest::addColumn<int>("distanceFromEnd");
    QTest::addColumn<bool>("follows");
    // 79 follows and 80 stays, so the page follows only while the reader is less than 80 pixels
    // from the end.
    QTest::newRow("79 pixels from the end follows") << 79 << true;
    QTest::newRow("80 pixels from the end stays") << 80 << false;
    QTest::newRow("at the end follows") << 0 << true;
    QTest::newRow("far up stays") << 400 << false;
}

// Scrolls a long answer to `distanceFromEnd` above its end, asks the page to scroll to the bottom
// if needed, and checks whether it moved.
void AnswerPageTest::scrollsToTheEndOnlyWhenTheReaderIsNearIt()
{
    QFETCH(int, distanceFromEnd);
    QFETCH(bool, follows);
    PageFixture& page = loadedPage();
    page.view().updateContent(QStringLiteral("paragraph\n\n").repeated(120), false);
    // 120 paragraphs must give more than 1000 pixels of scrolling before a start is chosen.
    TEVU_TRY_VERIFY(page.evaluate(QStringLiteral("document.body.scrollHeight - window.innerHeight")).toInt()
                                 > 1000,
                             pageWait);
    const int end = page.evaluate(QStringLiteral("document.body.scrollHeight - window.innerHeight")).toInt();
    const int start = end - distanceFromEnd;
    page.evaluate(QStringLiteral("window.scrollTo(0, %1)").arg(start));
    // Waits until the page has actually scrolled to the start.
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("window.pageYOffset")).toInt(), start, pageWait);

    page.view().evaluateJavaScript(QStringLiteral("scrollToBottomIfNeeded();"));
    // The scroll happens on the next animation frame; two frames later it has happened or never will.
    page.evaluate(QStringLiteral("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"));
    // Following may take until the offset reaches the end; staying is read once, after the two
    // frames.
    if (follows)
        TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("window.pageYOffset")).toInt(), end, pageWait);
    else
        QCOMPARE(page.evaluate(QStringLiteral("window.pageYOffset")).toInt(), start);
}

// Clearing before the load drops the pending text; clearing after it shows the placeholder again
// and empties the content without a second load.
void AnswerPageTest::clearContentBringsThePlaceholderBack()
{
    PageFixture page;
    // Before the load: the pending text goes and the answer page loads on its placeholder.
    page.view().updateContent(QStringLiteral("pending"), false);
    page.view().clearContent();
    QVERIFY(!page.view().pendingMarkdown);
    QVERIFY(page.waitForLoads());
    QCOMPARE(page.evaluate(QStringLiteral("fullContent")).toString(), QString());

    page.view().updateContent(QStringLiteral("shown"), false);
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("fullContent")).toString(), QStringLiteral("shown"), pageWait);
    page.view().clearContent();
    TEVU_TRY_COMPARE(
        page.evaluate(QStringLiteral("getComputedStyle(document.getElementById('shimmer')).display")).toString(),
        QStringLiteral("block"), pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("document.getElementById('content').innerHTML")).toString(), QString());
    QCOMPARE(page.loads, 1);
}

// Resetting the process pool unloads the page; the next update loads a new one, and a global set
// on the old page is gone.
void AnswerPageTest::resetLoadsAFreshPage()
{
    PageFixture page;
    page.view().updateContent(QStringLiteral("old"), false);
    QVERIFY(page.waitForLoads());
    page.evaluate(QStringLiteral("window.marker = 1"));
    page.view().resetProcessPool();
    QVERIFY(!page.view().isPageLoaded);
    page.view().updateContent(QStringLiteral("new"), false);
    QVERIFY(page.waitForLoads(2));
    TEVU_TRY_COMPARE(page.evaluate(QStringLiteral("fullContent")).toString(), QStringLiteral("new"), pageWait);
    QCOMPARE(page.evaluate(QStringLiteral("typeof window.marker")).toString(), QStringLiteral("undefined"));
}

// Clicking each link hands the two https links, including the one with `target="_blank"`, to the
// platform's workspace, and not the `file:` link; the marker and the single load show the page
// itself never navigated.
void AnswerPageTest::linksOpenInTheBrowserAndThePageStays()
{
    PageFixture page;
    page.view().preloadTemplate(false);
    QVERIFY(page.waitForLoads());
    page.view().updateContent(QStringLiteral("[docs](https://example.org/docs) and "
                                             "<a href=\"https://example.org/new\" target=\"_blank\">new</a> and "
                                             "[file](file:///etc/passwd)"),
                              false);
    TEVU_TRY_VERIFY(page.evaluate(QStringLiteral("fullContent.length")).toInt() > 0, pageWait);
    page.evaluate(QStringLiteral("window.marker = 1; document.querySelectorAll('#content a').forEach(a => a.click())"));
    TEVU_TRY_COMPARE(page.environment().platform().workspace->openedURLs.size(), 2, pageWait);
    QCOMPARE(page.environment().platform().workspace->openedURLs,
             (QList<QUrl>{QUrl("https://example.org/docs"), QUrl("https://example.org/new")}));
    QCOMPARE(page.evaluate(QStringLiteral("window.marker")).toInt(), 1);
    QCOMPARE(page.loads, 1);
}

// The template chosen by `preloadTemplate(dark)` sets the body text colour, leaves the background
// transparent and gives `.ai-msg` its colour, read from a span that is added and then removed.
void AnswerPageTest::darkAndLightPagesUseTheirColours()
{
    for (const bool dark : {true, false}) {
        PageFixture page;
        page.view().preloadTemplate(dark);
        QVERIFY(page.waitForLoads());
        QCOMPARE(page.evaluate(QStringLiteral("getComputedStyle(document.body).color")).toString(),
                 dark ? QStringLiteral("rgb(255, 255, 255)") : QStringLiteral("rgb(26, 26, 26)"));
        QCOMPARE(page.evaluate(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                 QStringLiteral("rgba(0, 0, 0, 0)"));
        // The answer page carries the conversation rules.
        QCOMPARE(page.evaluate(QStringLiteral(
                                   "(() => { const e = document.createElement('span'); e.className = 'ai-msg';"
                                   " document.body.append(e); const c = getComputedStyle(e).color; e.remove();"
                                   " return c; })()"))
                     .toString(),
                 dark ? QStringLiteral("rgb(152, 232, 152)") : QStringLiteral("rgb(34, 136, 34)"));
    }
}

// Registers the class with the test runner; the `.moc` include is needed because the `Q_OBJECT`
// class lives in this `.cpp`.
TEVU_TEST(AnswerPageTest)
#include "AnswerPageTest.moc"
