// The screenshot question panel: where it opens, how it grows, the conversation with the vision model on a
// fake backend (history, follow-up suggestions and follow-up questions), Copy, Save to Notes and closing.
#include "commandbar/providers/NoteFiles.h"
#include "panels/ScreenshotWindow.h"
#include "panels/PanelFixtures.h"
#include "support/EventLoopWait.h"
#include "support/TestRegistry.h"
#include "web/MathWebView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// The user message of a vision request: its text, and whether the picture went with it.
QPair<QString, bool> userMessage(const QJsonArray& messages)
{
    // The request's last message is the user turn; a plain string content means the question went
    // without the picture.
    const QJsonValue content = messages.last().toObject().value(QStringLiteral("content"));
    if (content.isString())
        return {content.toString(), false};
    // Otherwise the content is a list of parts: the text is the first part, and the picture counts
    // as sent only if there are exactly two parts and the second is of type image_url.
    const QJsonArray parts = content.toArray();
    return {parts[0].toObject().value(QStringLiteral("text")).toString(),
            parts.size() == 2 && parts[1].toObject().value(QStringLiteral("type")).toString() == QStringLiteral("image_url")};
}

// Returns empty unless the notes folder holds exactly one .md file, so a test that saves twice
// must clear the folder between saves to read the second note.
QString noteFileContent()
{
    const QStringList files = QDir(notes::notesFolder()).entryList({QStringLiteral("*.md")}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(notes::notesFolder() + u'/' + files.first());
    // An unreadable file also yields an empty string, the same as no note at all.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class ScreenshotWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compactFrame_data();
    void compactFrame();
    void growsWithTheAnswerAfterAPause_data();
    void growsWithTheAnswerAfterAPause();
    void onAShortScreenItGrowsOnlyToTheWorkArea();
    void followUpSuggestions_data();
    void followUpSuggestions();
    void shownAnswer_data();
    void shownAnswer();
    void aTypedQuestionExpandsThePanelAndStreamsTheAnswer();
    void aSecondTopQuestionAsksAtOnceWithThePicture();
    void followUpsCarryTheHistoryWithoutThePicture();
    void theHistoryKeepsTheLastTwentyEntries();
    void aClickedSuggestionIsAskedAsAFollowUp();
    void aFailedRequestShowsItsErrorAndAddsNoTurn();
    void anUnreadablePictureSendsNothing();
    void copyTakesTheAnswerWithoutItsSuggestions();
    void saveToNotesWritesTheAnswerAsText();
    void aNoteThatCannotBeWrittenChangesNothing();
    void closingStopsTheAnswerAndTellsTheOwner();
};

// Each row pairs a screen's frame with the compact panel expected on it: 680 × 254, centred
// across, with y 100 above the centred value. For 1440 × 900: (1440 − 680) / 2 = 380 and (900 −
// 254) / 2 + 100 = 423.
void ScreenshotWindowTest::compactFrame_data()
{
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("1440 x 900") << QRectF(0, 0, 1440, 900) << QRectF(380, 423, 680, 254);
    QTest::newRow("1920 x 1080") << QRectF(0, 0, 1920, 1080) << QRectF(620, 513, 680, 254);
    // The frame for a screen at x 1440 matches the one at x 0, so the result is relative to the
    // screen, not placed in global coordinates.
    QTest::newRow("a second screen: its origin is not added") << QRectF(1440, 0, 1920, 1080)
                                                              << QRectF(620, 513, 680, 254);
}

void ScreenshotWindowTest::compactFrame()
{
    QFETCH(QRectF, screen);
    QFETCH(QRectF, frame);
    QCOMPARE(ScreenshotWindow::compactFrame(screen), frame);
}

// In these rows the panel aims for the reported page height plus 302, capped at 600. It grows only
// if that beats the current height by more than 30. So 120 gives 422, 79 gives 381 (31 more), 78
// gives 380 and stays at 350, 40 gives 342 and stays, and 320 would give 622 but is capped.
void ScreenshotWindowTest::growsWithTheAnswerAfterAPause_data()
{
    QTest::addColumn<QList<qreal>>("reports");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<qreal>("height");
    QTest::newRow("40: stays at 350") << QList<qreal>{40} << false << 350.0;
    QTest::newRow("120: grows to 422") << QList<qreal>{120} << false << 422.0;
    QTest::newRow("320: capped at 600") << QList<qreal>{320} << false << 600.0;
    QTest::newRow("exactly 30 more: unchanged") << QList<qreal>{78} << false << 350.0;
    QTest::newRow("31 more: grows") << QList<qreal>{79} << false << 381.0;
    // Both reports land before the debounce runs out, so only 200 counts: 200 + 302 = 502.
    QTest::newRow("reports within the pause: the last one counts") << QList<qreal>{120, 200} << true << 502.0;
    // After growing to 600, a report of 40 would give 342, and the panel keeps 600 because it
    // never shrinks.
    QTest::newRow("never shrinks") << QList<qreal>{320, 40} << false << 600.0;
}

void ScreenshotWindowTest::growsWithTheAnswerAfterAPause()
{
    QFETCH(QList<qreal>, reports);
    QFETCH(bool, quick);
    QFETCH(qreal, height);
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    // Expanded as the first question leaves it, without asking anything: 350 high, the top edge in place.
    panel.isExpanded = true;
    QQuickWindow* window = panel.window();
    window->setGeometry(window->x(), window->y(), 680, 350);
    // Frames here count y upwards, so y + height is the top edge; every growth must leave it
    // unchanged.
    const qreal top = panel.frame().y() + panel.frame().height();

    for (qreal report : reports) {
        const qreal before = panel.frame().height();
        // In a quick row the next report follows at once, so the debounce restarts and only the
        // final advance below lets the resize happen.
        panel.handleHeightChange(report);
        if (quick)
            continue;
        // One unit short of the debounce nothing may have moved; the next advance finishes the
        // pause plus the resize animation.
        f.environment.clock().advance(ScreenshotWindow::heightDebounce - Duration(1));
        QCOMPARE(panel.frame().height(), before);  // nothing moves before the pause is over
        f.environment.clock().advance(Duration(1) + ScreenshotWindow::resizeDuration);
    }
    f.environment.clock().advance(ScreenshotWindow::heightDebounce + ScreenshotWindow::resizeDuration);
    QCOMPARE(panel.frame().height(), height);
    QCOMPARE(panel.frame().y() + panel.frame().height(), top);
    // The stored expanded height must agree with the frame, since later reports are measured
    // against it.
    QCOMPARE(panel.currentExpandedHeight, height);
}

// The work area is 800 × 465 starting at y 20. The compact panel still fits at (800 − 680) / 2 =
// 60 and (500 − 254) / 2 + 100 = 223. The first question grows it to 350, so y drops by 96 to 127,
// keeping the top at 477.
void ScreenshotWindowTest::onAShortScreenItGrowsOnlyToTheWorkArea()
{
    ScreenshotFixture f;
    // 1600 × 1000 at scale 2: 800 × 500 points, a 20-point panel along the bottom and a 15-point one on top.
    f.environment.platform().screens->setScreens(
        {ScreenInfo{QStringLiteral("scaled"), QRectF(0, 0, 800, 500), QRectF(0, 20, 800, 465), 2}});
    ScreenshotWindow panel(f.picture);
    panel.show();
    QCOMPARE(panel.frame(), QRectF(60, 223, 680, 254));  // where it is meant to be: the area holds it
    panel.expandAndSubmit(QStringLiteral("Was ist das? 这是什么？ 🤔"));
    f.environment.clock().advance(ScreenshotWindow::expandDuration);
    QCOMPARE(panel.frame(), QRectF(60, 127, 680, 350));  // grown downwards, the top edge in place
    // An answer that asks for all 600 points: the panel takes the work area's height, and no more.
    panel.handleHeightChange(1000);
    f.environment.clock().advance(ScreenshotWindow::heightDebounce + ScreenshotWindow::resizeDuration);
    QCOMPARE(panel.frame(), QRectF(60, 20, 680, 465));
    // The answer's area below the card takes the rest, and scrolls.
    QTRY_COMPARE(panel.window()->findChild<QQuickItem*>(QStringLiteral("resultsArea"))->height(), 465.0 - 254 - 1);
}

void ScreenshotWindowTest::followUpSuggestions_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("suggestions");
    // Only lines starting with "- " count, after leading whitespace is removed, and trailing
    // spaces and tabs are trimmed. "* ", "-No space" and an empty "- " line are dropped.
    QTest::newRow("only hyphen-space lines, trimmed")
        << QStringLiteral("It is a chart.\n<!--FOLLOWUP-->\n- What does the axis show?\n   - Which month peaks?  \t\n"
                          "* Starred line\n-No space\n- \n<!--/FOLLOWUP-->")
        << QStringList{QStringLiteral("What does the axis show?"), QStringLiteral("Which month peaks?")};
    QTest::newRow("accents, CJK and an emoji") << QStringLiteral("A.<!--FOLLOWUP-->\n- Qu'est-ce que ça veut dire ?\n- 这是什么？ 🤔\n<!--/FOLLOWUP-->")
                                               << QStringList{QStringLiteral("Qu'est-ce que ça veut dire ?"),
                                                              QStringLiteral("这是什么？ 🤔")};
    // Suggestions need a complete block: an opening marker with nothing closing it after it yields
    // none.
    QTest::newRow("an opening marker without a closing one") << QStringLiteral("A.\n<!--FOLLOWUP-->\n- Never offered")
                                                            << QStringList{};
    QTest::newRow("the closing marker first is no block")
        << QStringLiteral("A.<!--/FOLLOWUP-->\n- Not this\n<!--FOLLOWUP-->\n- Nor this") << QStringList{};
    // A list in the answer itself is not offered, since it lies outside any block.
    QTest::newRow("no block") << QStringLiteral("- Just a list\n- in the answer") << QStringList{};
}

void ScreenshotWindowTest::followUpSuggestions()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, suggestions);
    QCOMPARE(ScreenshotWindow::parseFollowUpSuggestions(answer), suggestions);
}

void ScreenshotWindowTest::shownAnswer_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    // With no block the answer is shown exactly as received, including surrounding whitespace.
    QTest::newRow("without a block: all of it, untrimmed") << QStringLiteral("  The sky.\n") << QStringLiteral("  The sky.\n");
    QTest::newRow("with a block: what comes before, trimmed")
        << QStringLiteral("\n The sky. \n\n<!--FOLLOWUP-->\n- Why?\n<!--/FOLLOWUP-->") << QStringLiteral("The sky.");
    // Unlike the suggestion parser, the shown answer is cut at the opening marker even before the
    // closing one arrives. This keeps a streaming block from flashing on screen.
    QTest::newRow("a block still streaming in") << QStringLiteral("The sky.\n<!--FOLLOWUP-->\n- Wh")
                                                << QStringLiteral("The sky.");
}

void ScreenshotWindowTest::shownAnswer()
{
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QCOMPARE(ScreenshotWindow::shownAnswer(raw), shown);
}

void ScreenshotWindowTest::aTypedQuestionExpandsThePanelAndStreamsTheAnswer()
{
    ScreenshotFixture f;
    QVERIFY(f.signedInUser);
    ScreenshotWindow panel(f.picture);
    panel.show();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.frame().size(), QSizeF(680, 254));
    const qreal top = panel.frame().y() + panel.frame().height();
    QVERIFY(panel.imageBase64);
    // The panel holds the picture as base64 PNG; decoded here it is 320 × 200.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(panel.imageBase64->toLatin1()), "PNG").size(), QSize(320, 200));

    // Spaces alone ask nothing.
    panel.setInputText(QStringLiteral("   "));
    panel.submitQuery();
    // A whitespace-only question neither expands the panel nor asks anything.
    QVERIFY(!panel.isExpanded);

    f.backend.streamVision({QStringLiteral("A **blue** square"), QStringLiteral(" — 青い四角 🟦.")});
    panel.setInputText(QStringLiteral("  What is this?  "));
    panel.submitQuery();
    QVERIFY(panel.isExpanded);
    QVERIFY(panel.mathWebView());
    // The first question waits for the expand animation, so nothing has reached the backend yet.
    QVERIFY(f.backend.visionRequests().isEmpty());  // asked once the panel has grown
    f.environment.clock().advance(ScreenshotWindow::expandDuration);
    // It grows from 254 to 350 downwards, with the top edge unchanged.
    QCOMPARE(panel.frame().height(), 350.0);
    QCOMPARE(panel.frame().y() + panel.frame().height(), top);
    QVERIFY(panel.loading());
    // Two history entries mean one turn: the user's question and the assistant's answer.
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 2; }));

    QCOMPARE(panel.inputText(), QStringLiteral("  What is this?  "));  // the field keeps its text
    // The request carries the trimmed question with the picture, even though the field keeps the
    // untrimmed text.
    QCOMPARE(userMessage(f.visionMessages(0)), qMakePair(QStringLiteral("What is this?"), true));
    TEVU_TRY_COMPARE(pageText(*panel.mathWebView()), QStringLiteral("A **blue** square — 青い四角 🟦."), 30000);
    QVERIFY(!panel.loading());
    QVERIFY(panel.rendererVisible());
    QVERIFY(panel.hasAnswerButtons());
    QVERIFY(panel.followUpBarVisible());
}

// A second question from the top field goes out at once with the picture again. The panel keeps
// its expanded frame, and the old answer is hidden while loading. The request holds the system
// prompt, the two entries of the first turn and the new question.
void ScreenshotWindowTest::aSecondTopQuestionAsksAtOnceWithThePicture()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    QVERIFY(f.askInTopField(panel, QStringLiteral("What is this?"), {QStringLiteral("A square.")}));
    const QRectF expanded = panel.frame();

    f.backend.streamVision({QStringLiteral("Blue.")});
    panel.setInputText(QStringLiteral("Which colour?"));
    panel.submitQuery();
    QVERIFY(panel.loading());
    QVERIFY(!panel.rendererVisible());
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 4; }));
    QCOMPARE(panel.frame(), expanded);
    const QJsonArray messages = f.visionMessages(1);
    QCOMPARE(userMessage(messages), qMakePair(QStringLiteral("Which colour?"), true));
    QCOMPARE(messages.size(), 1 + 2 + 1);  // the system prompt, the first turn, the question
}

void ScreenshotWindowTest::followUpsCarryTheHistoryWithoutThePicture()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    // Marked as already expanded so the first ask does not depend on the expand animation.
    panel.isExpanded = true;  // as the first question leaves it
    QVERIFY(f.ask(panel, QStringLiteral("What is this?"), {QStringLiteral("A square.")}));

    f.backend.streamVision({QStringLiteral("Blue.")});
    // Called before any text is set, this must not send anything or disturb the queued reply.
    panel.submitFollowUpQuery();  // an empty follow-up asks nothing
    panel.setFollowUpText(QStringLiteral("  Which colour?  "));
    panel.submitFollowUpQuery();
    // A typed follow-up empties its field and hides the bar until the answer arrives.
    QCOMPARE(panel.followUpText(), QString());
    QVERIFY(!panel.followUpBarVisible());
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 4; }));
    QVERIFY(panel.followUpBarVisible());

    const QJsonArray messages = f.visionMessages(1);
    // Follow-ups send no picture; the earlier turn rides along as plain history at messages 1 and
    // 2.
    QCOMPARE(userMessage(messages), qMakePair(QStringLiteral("Which colour?"), false));
    QCOMPARE(messages[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("What is this?"));
    QCOMPARE(messages[2].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("A square."));
    QCOMPARE(panel.conversationHistory.last().value(QStringLiteral("content")), QStringLiteral("Blue."));
}

// Ten turns fill the twenty entries. The eleventh pushes out both entries of the first turn, so
// the oldest becomes "Question 2" from the user.
void ScreenshotWindowTest::theHistoryKeepsTheLastTwentyEntries()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    for (int turn = 1; turn <= 10; ++turn)
        QVERIFY(f.ask(panel, QStringLiteral("Question %1").arg(turn), {QStringLiteral("Answer %1").arg(turn)}));
    QCOMPARE(panel.conversationHistory.size(), 20);
    QCOMPARE(panel.conversationHistory.first().value(QStringLiteral("content")), QStringLiteral("Question 1"));

    QVERIFY(f.ask(panel, QStringLiteral("Question 11"), {QStringLiteral("Answer 11")}));
    QCOMPARE(panel.conversationHistory.size(), 20);
    QCOMPARE(panel.conversationHistory.first(),
             (ScreenshotWindow::HistoryEntry{{QStringLiteral("role"), QStringLiteral("user")},
                                             {QStringLiteral("content"), QStringLiteral("Question 2")}}));
    QCOMPARE(panel.conversationHistory.last().value(QStringLiteral("content")), QStringLiteral("Answer 11"));
    // The eleventh request carried the ten turns before it.
    QCOMPARE(f.visionMessages(10).size(), 1 + 20 + 1);
}

void ScreenshotWindowTest::aClickedSuggestionIsAskedAsAFollowUp()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    const QString answer = QStringLiteral("A chart.\n<!--FOLLOWUP-->\n- What does the axis show?\n- Which month peaks?\n<!--/FOLLOWUP-->");
    QVERIFY(f.ask(panel, QStringLiteral("What is this?"), {answer}));
    QCOMPARE(panel.followUpSuggestions,
             (QStringList{QStringLiteral("What does the axis show?"), QStringLiteral("Which month peaks?")}));
    // History keeps the raw answer, block and all, while the suggestions are parsed from it.
    QCOMPARE(panel.conversationHistory.last().value(QStringLiteral("content")), answer);  // the whole text

    // With two suggestions, only indexes 0 and 1 are valid; 2 and −1 are ignored and send nothing.
    panel.handleFollowUpClick(2);  // no such suggestion
    panel.handleFollowUpClick(-1);
    QCOMPARE(f.backend.visionRequests().size(), 1);

    f.backend.streamVision({QStringLiteral("Months.")});
    panel.handleFollowUpClick(1);
    // A click puts the suggestion in the follow-up field and clears the list before asking.
    QCOMPARE(panel.followUpText(), QStringLiteral("Which month peaks?"));
    QVERIFY(panel.followUpSuggestions.isEmpty());
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 4; }));
    QCOMPARE(userMessage(f.visionMessages(1)), qMakePair(QStringLiteral("Which month peaks?"), false));
    // Unlike a typed follow-up, the clicked text stays in the field after the answer.
    QCOMPARE(panel.followUpText(), QStringLiteral("Which month peaks?"));  // it stays in the field
    QVERIFY(panel.followUpSuggestions.isEmpty());  // an answer without a block offers none
}

void ScreenshotWindowTest::aFailedRequestShowsItsErrorAndAddsNoTurn()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    QVERIFY(f.askInTopField(panel, QStringLiteral("What is this?"), {QStringLiteral("A square.")}));

    // The next vision request fails with status 500.
    f.backend.answerVision(PeerReply::error(500));
    panel.setFollowUpText(QStringLiteral("And then?"));
    panel.submitFollowUpQuery();
    QVERIFY(f.settle([&] { return panel.rendererVisible(); }));
    // The failure shows in the answer view as text starting with "**Error:** ".
    TEVU_TRY_VERIFY(pageText(*panel.mathWebView()).startsWith(QStringLiteral("**Error:** ")), 30000);
    // No turn is added: the history still holds only the first question and answer.
    QCOMPARE(panel.conversationHistory.size(), 2);
    QVERIFY(!panel.followUpBarVisible());  // a failed follow-up leaves its bar hidden
    QVERIFY(!panel.loading());
}

void ScreenshotWindowTest::anUnreadablePictureSendsNothing()
{
    ScreenshotFixture f;
    QFile broken(f.picture);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    ScreenshotWindow panel(f.picture);
    // A file that is not an image leaves imageBase64 empty from construction on.
    QVERIFY(!panel.imageBase64);
    panel.show();
    panel.setInputText(QStringLiteral("What is this?"));
    panel.submitQuery();
    f.environment.clock().advance(ScreenshotWindow::expandDuration);
    QVERIFY(panel.rendererVisible());
    // After the expand, the panel shows noImageError instead of asking.
    TEVU_TRY_COMPARE(pageText(*panel.mathWebView()), ScreenshotWindow::noImageError, 30000);
    // A short wait that never succeeds gives any stray request time to arrive before the check
    // below.
    f.settle([] { return false; }, 200);
    QVERIFY(f.backend.visionRequests().isEmpty());
}

void ScreenshotWindowTest::copyTakesTheAnswerWithoutItsSuggestions()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    panel.isExpanded = true;
    QVERIFY(f.ask(panel, QStringLiteral("What is this?"),
                  {QStringLiteral("\n A square — 四角 🟦. \n<!--FOLLOWUP-->\n- Why?\n<!--/FOLLOWUP-->")}));
    QVERIFY(panel.hasAnswerButtons());

    panel.copyContent();
    // Copy takes the shown answer: the text before the block, trimmed.
    QCOMPARE(f.environment.platform().pasteboard->string(), QStringLiteral("A square — 四角 🟦."));
    QVERIFY(panel.copyConfirmed());
    // The confirmation lasts exactly confirmationTime: still on one unit before, off at the end.
    f.environment.clock().advance(ScreenshotWindow::confirmationTime - Duration(1));
    QVERIFY(panel.copyConfirmed());
    f.environment.clock().advance(Duration(1));
    QVERIFY(!panel.copyConfirmed());
}

void ScreenshotWindowTest::saveToNotesWritesTheAnswerAsText()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    // The markdown mixes HTML-special characters, backslashes, bold and underscore emphasis, a
    // single line break and a blank line.
    panel.rawMarkdown = QStringLiteral("Use **`#include <vector>`** when a < b & b > c.\n"
                                       "Files live in C:\\Users\\ada and are \"__really__\" small.\n\nDone.");
    panel.saveToNotes();
    QVERIFY(panel.notesConfirmed());
    const QString note = noteFileContent();
    QVERIFY(note.startsWith(QStringLiteral("<h1>Screenshot Analysis</h1>\n<p style=\"color: #666; font-size: 12px;\">Saved on ")));
    QVERIFY(note.contains(QStringLiteral("<h2>Screenshot</h2>\n<p><img src=\"data:image/png;base64,")));
    // In the expected note, <, > and & are escaped, ** becomes strong, __ becomes em, and
    // backticks and backslashes stay literal. A single newline becomes <br>, and a blank line
    // starts a new paragraph.
    QCOMPARE(note.section(QStringLiteral("<h2>AI Analysis</h2>\n"), 1),
             QStringLiteral("<p>Use <strong>`#include &lt;vector&gt;`</strong> when a &lt; b &amp; b &gt; c.<br>"
                            "Files live in C:\\Users\\ada and are \"<em>really</em>\" small.</p><p>Done.</p>"));
    f.environment.clock().advance(ScreenshotWindow::confirmationTime);
    QVERIFY(!panel.notesConfirmed());

    // Without its picture the note is still made, without that section.
    QDir(notes::notesFolder()).removeRecursively();
    // With the picture file gone, the note is still written, just without its Screenshot section.
    QFile::remove(f.picture);
    panel.saveToNotes();
    QVERIFY(!noteFileContent().contains(QStringLiteral("<h2>Screenshot</h2>")));
    QVERIFY(noteFileContent().contains(QStringLiteral("<h2>AI Analysis</h2>")));
}

void ScreenshotWindowTest::aNoteThatCannotBeWrittenChangesNothing()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.rawMarkdown = QStringLiteral("An answer.");
    // A file where the notes folder should be.
    QDir().mkpath(f.environment.environment().paths->documentsDir());
    QFile blocker(notes::notesFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    panel.saveToNotes();
    // On failure no confirmation shows, and the error is logged instead.
    QVERIFY(!panel.notesConfirmed());
    QVERIFY(!f.logs.lines().filter(QStringLiteral("Error saving to Notes: ")).isEmpty());
}

void ScreenshotWindowTest::closingStopsTheAnswerAndTellsTheOwner()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    int closed = 0;
    panel.onClose = [&] { ++closed; };
    panel.show();
    // The reply is held back so the answer stays in flight while the panel closes.
    PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("never")}));
    held.stall = true;
    f.backend.answerVision(held);
    panel.sendQuery(QStringLiteral("What is this?"), false);
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));
    QVERIFY(OpenAIService::shared().hasAnswerInFlight());

    // Closing calls onClose once, hides the panel and cancels the shared service's answer in
    // flight.
    panel.closeWindow();
    QCOMPARE(closed, 1);
    QVERIFY(!panel.isVisible());
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());
    // The held reply is released after closing; the wait shows it adds nothing to the history.
    f.backend.peer().releaseStalled();
    f.settle([] { return false; }, 200);
    QVERIFY(panel.conversationHistory.isEmpty());
}

TEVU_TEST(ScreenshotWindowTest)
#include "ScreenshotWindowTest.moc"
