/*
 * Exercises X11Pasteboard against the real CLIPBOARD and PRIMARY selections, with xclip and a
 * helper selection-owner program as the other X clients. init opens one X11Connection and builds a
 * pasteboard for each selection on it; cleanup drops xclip first and the shared connection last.
 * Most tests follow changeCount, which rises by one for each takeover, write or clear, and which
 * writes return at once. Notices of other clients' takeovers come through the event loop, so most
 * checks poll.
 */
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/PictureChecks.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/Xclip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>

using namespace tevu;

// Needed for std::optional<QString> to serve as a QTest data column, as in the text-target rows.
Q_DECLARE_METATYPE(std::optional<QString>)


// The real CLIPBOARD and PRIMARY selections, with xclip as the other application.
class X11PasteboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anotherClientTakingTheClipboardMovesTheCount();
    void ourWriteIsPastedByAnotherClientAfterItReturns();
    void ourWriteCountsOnce();
    void everyFormatOfTheItemIsOffered();
    void anImageOfAnotherClientIsSnapshotWithItsBytes();
    void theOwnerLeavingEmptiesThePasteboard();
    void theSelectionIsItsOwnPasteboard();
    void anOwnerThatNeverAnswersCostsASecondAtMost();
    void largeContentsArriveInIncrements();
    void aTransferIsReadAsLongAsItKeepsComing_data();
    void aTransferIsReadAsLongAsItKeepsComing();
    void contentsAboveTheLimitAreLeftOut();
    void textComesOnlyFromATextTargetInAReplyOfItsType_data();
    void textComesOnlyFromATextTargetInAReplyOfItsType();
    void aLongTextIsReadAsFarAsWanted_data();
    void aLongTextIsReadAsFarAsWanted();
    void readsOfOurContentsAreCounted();
    void aWriteRightAfterAnotherClientsTakeoverIsOurs();
    void aTakeoverNotYetReadCountsBeforeOurWrite();
    void theOwnersProcessIsKnown();

private:
    // xclip keeps the selection in the foreground until another client takes it or it is stopped.
    QProcess* takeWithXclip(const QString& selection, const QByteArray& data, const QString& type = {});
    QByteArray readWithXclip(const QString& selection, const QString& type = {});

    // Shared by both pasteboards, which is why cleanup releases it only after them.
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Pasteboard> clipboard;
    std::unique_ptr<X11Pasteboard> primary;
    std::unique_ptr<test::Xclip> xclip;
};

void X11PasteboardTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    connection = X11Connection::open();
    QVERIFY(connection);
    clipboard = std::make_unique<X11Pasteboard>(QClipboard::Clipboard, connection);
    primary = std::make_unique<X11Pasteboard>(QClipboard::Selection, connection);
    xclip = std::make_unique<test::Xclip>();
}

void X11PasteboardTest::cleanup()
{
    // xclip goes first, then both pasteboards, and the connection they share last.
    xclip.reset();
    clipboard.reset();
    primary.reset();
    connection.reset();
}

QProcess* X11PasteboardTest::takeWithXclip(const QString& selection, const QByteArray& data, const QString& type)
{
    return xclip->take(selection, data, type);
}

QByteArray X11PasteboardTest::readWithXclip(const QString& selection, const QString& type)
{
    return test::Xclip::read(selection, type);
}

void X11PasteboardTest::anotherClientTakingTheClipboardMovesTheCount()
{
    const qint64 before = clipboard->changeCount();
    int signalled = 0;
    // Counts signals, so that one takeover is shown to signal exactly once.
    connect(clipboard.get(), &Pasteboard::changed, this, [&] { ++signalled; });
    takeWithXclip("clipboard", "from xclip");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    QCOMPARE(signalled, 1);
    QCOMPARE(clipboard->string(), std::optional<QString>("from xclip"));
    takeWithXclip("clipboard", "and again");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 2, 10000);
    QCOMPARE(clipboard->string(), std::optional<QString>("and again"));
}

void X11PasteboardTest::ourWriteIsPastedByAnotherClientAfterItReturns()
{
    const QString text = QStringLiteral("héllo wörld ✓");
    clipboard->setString(text);
    // setString has already returned when xclip reads, so ownership is in place before the call
    // ends; the second read shows that serving a request does not end it.
    QCOMPARE(QString::fromUtf8(readWithXclip("clipboard")), text);
    QCOMPARE(QString::fromUtf8(readWithXclip("clipboard")), text);  // still ours after a read
}

void X11PasteboardTest::ourWriteCountsOnce()
{
    const qint64 before = clipboard->changeCount();
    // The new count comes back from the call itself, not through the event loop.
    QCOMPARE(clipboard->setString("mine"), before + 1);
    // XFixes reports our own takeover too, before xclip's: once xclip's is in, ours has been seen.
    takeWithXclip("clipboard", "theirs");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->string(), std::optional<QString>("theirs"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 2, 10000);
    // Clearing counts as a change of its own and leaves no string.
    QCOMPARE(clipboard->clearContents(), before + 3);
    QCOMPARE(clipboard->string(), std::nullopt);
    takeWithXclip("clipboard", "theirs again");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->string(), std::optional<QString>("theirs again"), 10000);
    // No polling needed: once "theirs again" is seen, the count has caught up with it.
    QCOMPARE(clipboard->changeCount(), before + 4);
}

void X11PasteboardTest::everyFormatOfTheItemIsOffered()
{
    clipboard->write({PasteboardItem{{PasteboardType::string, "plain words"},
                                     {PasteboardType::html, "<b>bold</b> words"},
                                     {"application/x-tevu-test", "\x01\x02 raw"}}});
    // TARGETS lists the offered atom names; each is found by substring, and a failure prints the
    // whole list.
    const QByteArray targets = readWithXclip("clipboard", "TARGETS");
    for (const char* target : {"UTF8_STRING", "text/plain", "text/html", "application/x-tevu-test"})
        QVERIFY2(targets.contains(target), targets.constData());
    QCOMPARE(readWithXclip("clipboard", "text/html"), QByteArray("<b>bold</b> words"));
    QCOMPARE(readWithXclip("clipboard", "application/x-tevu-test"), QByteArray("\x01\x02 raw"));
    QCOMPARE(readWithXclip("clipboard", "UTF8_STRING"), QByteArray("plain words"));
}

void X11PasteboardTest::anImageOfAnotherClientIsSnapshotWithItsBytes()
{
    // A 4 by 3 red PNG.
    const QByteArray png = test::pngPicture(Qt::red, QSize(4, 3));
    const qint64 before = clipboard->changeCount();
    takeWithXclip("clipboard", png, "image/png");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    const QList<PasteboardItem> snapshot = clipboard->snapshot();
    QCOMPARE(snapshot.size(), 1);
    // The snapshot keeps the exact PNG bytes, not a decoded image.
    QVERIFY(snapshot.first().contains(PasteboardFormat{"image/png", png}));

    // Written back, it is what the other client reads.
    clipboard->write(snapshot);
    // Written back, the bytes come out identical to what xclip offered first.
    QCOMPARE(readWithXclip("clipboard", "image/png"), png);
}

void X11PasteboardTest::theOwnerLeavingEmptiesThePasteboard()
{
    const qint64 before = clipboard->changeCount();
    QProcess* xclip = takeWithXclip("clipboard", "short-lived");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    // With xclip gone the selection has no owner, which counts as one more change and leaves no
    // string.
    xclip->terminate();
    QVERIFY(xclip->waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 2, 10000);
    QCOMPARE(clipboard->string(), std::nullopt);
}

void X11PasteboardTest::theSelectionIsItsOwnPasteboard()
{
    const qint64 clipboardBefore = clipboard->changeCount();
    const qint64 primaryBefore = primary->changeCount();
    takeWithXclip("primary", "selected words");
    QTRY_COMPARE_WITH_TIMEOUT(primary->changeCount(), primaryBefore + 1, 10000);
    QCOMPARE(primary->string(), std::optional<QString>("selected words"));
    // Taking PRIMARY does not move the clipboard's count: each selection is followed on its own.
    QCOMPARE(clipboard->changeCount(), clipboardBefore);

    primary->setString("our selection");
    QCOMPARE(QString::fromUtf8(readWithXclip("primary")), QStringLiteral("our selection"));
}

void X11PasteboardTest::anOwnerThatNeverAnswersCostsASecondAtMost()
{
    // A client that takes the clipboard and then never reads its requests.
    Display* silent = XOpenDisplay(nullptr);
    QVERIFY(silent);
    const Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
    // Flushes the ownership request before the poll below.
    XSync(silent, False);
    // The silent owner belongs to this test process, so the owner's pid is the test's own.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->ownerProcessIdentifier(), std::optional<qint64>(QCoreApplication::applicationPid()),
                              10000);

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(clipboard->snapshot(), QList<PasteboardItem>{});
    QCOMPARE(clipboard->string(), std::nullopt);
    // Each read gives up once the owner has been silent for its bound (a second for a snapshot, half a second
    // for a text).
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    // Closing the display ends its ownership of CLIPBOARD.
    XCloseDisplay(silent);
}

void X11PasteboardTest::largeContentsArriveInIncrements()
{
    QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    const qint64 before = clipboard->changeCount();
    takeWithXclip("clipboard", big, "application/x-tevu-big");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    QCOMPARE(clipboard->data("application/x-tevu-big"), std::optional<QByteArray>(big));
}

void X11PasteboardTest::aTransferIsReadAsLongAsItKeepsComing_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("delayMs");  // between a piece taken and the next sent
    QTest::addColumn<bool>("endless");
    QTest::addColumn<bool>("read");
    // More than three times the half second a text read waits for an owner that sends nothing.
    QTest::newRow("a slow owner: 12 pieces, 150 ms apart") << 12 << 150 << false << true;
    QTest::newRow("an owner whose pieces never end") << 12 << 100 << true << false;
}

// A read is not cut while the owner keeps sending, however long the whole takes (a slow program, a busy
// machine); one that never ends is given up all the same.
void X11PasteboardTest::aTransferIsReadAsLongAsItKeepsComing()
{
    QFETCH(int, pieces);
    QFETCH(int, delayMs);
    QFETCH(bool, endless);
    QFETCH(bool, read);
    // Whole pieces of text, so each piece ends on a character boundary.
    const QByteArray piece = QStringLiteral("Grüße aus 東京 🎉 ").toUtf8().repeated(40);
    const QByteArray text = piece.repeated(pieces);
    const qint64 before = clipboard->changeCount();
    QProcess owner;
    // Tells the helper to send the data in pieces of that size, waiting delayMs before each next
    // piece.
    QStringList arguments{"--pieces", QString::number(piece.size()), QString::number(delayMs)};
    if (endless)
        arguments << "--endless";
    // The helper takes the reply type first and then the targets it lists, here UTF8_STRING for
    // both.
    owner.start(QStringLiteral(TEVU_SELECTION_OWNER), arguments << "UTF8_STRING" << "UTF8_STRING");
    QVERIFY(owner.waitForStarted(5000));
    owner.write(text);
    // Closing stdin marks the end of the data.
    owner.closeWriteChannel();
    // The helper's first output is taken as the sign that it is ready.
    QVERIFY(owner.waitForReadyRead(10000));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);

    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<QString> got = clipboard->string();
    qInfo("read in %lld ms", elapsed.elapsed());
    // 12 pieces at 150 ms take about 1.8 s, beyond three half-second waits, and still arrive
    // whole; the endless owner gives nothing.
    QCOMPARE(got, read ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt);
    // The longest a read may take at all is ten seconds: a program that sends without end cannot hold tevu.
    if (!read)
        QVERIFY2(elapsed.elapsed() < 15000, qPrintable(QString::number(elapsed.elapsed())));
    // The endless helper never stops by itself.
    owner.terminate();
    owner.waitForFinished(5000);
}

void X11PasteboardTest::contentsAboveTheLimitAreLeftOut()
{
    const QByteArray huge(40 * 1024 * 1024, 'x');
    const qint64 before = clipboard->changeCount();
    takeWithXclip("clipboard", huge, "application/x-tevu-huge");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    // The type stays listed although its 40 MiB data is withheld, and the snapshot is empty
    // because that was its only format.
    QCOMPARE(clipboard->types(), QStringList{"application/x-tevu-huge"});
    QCOMPARE(clipboard->data("application/x-tevu-huge"), std::nullopt);
    QCOMPARE(clipboard->snapshot(), QList<PasteboardItem>{});
}

void X11PasteboardTest::textComesOnlyFromATextTargetInAReplyOfItsType_data()
{
    QTest::addColumn<QList<QByteArray>>("targets");
    QTest::addColumn<QByteArray>("replyType");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<QString>>("text");
    const QByteArray words = QStringLiteral("Grüße aus 東京 🎉").toUtf8();
    QTest::newRow("UTF8_STRING listed and answered") << QList<QByteArray>{"UTF8_STRING"} << QByteArray("UTF8_STRING") << words
                                                     << std::optional<QString>(QStringLiteral("Grüße aus 東京 🎉"));
    QTest::newRow("the MIME name of text") << QList<QByteArray>{"image/png", "text/plain;charset=utf-8"}
                                           << QByteArray("text/plain;charset=utf-8") << words
                                           << std::optional<QString>(QStringLiteral("Grüße aus 東京 🎉"));
    QTest::newRow("Latin-1 text alone") << QList<QByteArray>{"STRING"} << QByteArray("STRING")
                                        << QStringLiteral("Grüße, señor").toLatin1()
                                        << std::optional<QString>(QStringLiteral("Grüße, señor"));
    // The reply's type does not match the requested text target, so no text is taken.
    QTest::newRow("text listed, an image answered") << QList<QByteArray>{"UTF8_STRING", "image/png"} << QByteArray("image/png")
                                                    << test::pngPicture(Qt::red, QSize(4, 3)) << std::optional<QString>();
    // The reply is UTF8_STRING, but only image/png was listed, so it is not read as text.
    QTest::newRow("only an image listed, any target answered")
        << QList<QByteArray>{"image/png"} << QByteArray("UTF8_STRING") << test::pngPicture(Qt::red, QSize(4, 3))
        << std::optional<QString>();
}

void X11PasteboardTest::textComesOnlyFromATextTargetInAReplyOfItsType()
{
    QFETCH(QList<QByteArray>, targets);
    QFETCH(QByteArray, replyType);
    QFETCH(QByteArray, data);
    QFETCH(std::optional<QString>, text);
    const qint64 before = clipboard->changeCount();
    QProcess owner;
    // Reply type first, then each target the helper lists.
    QStringList arguments{QString::fromLatin1(replyType)};
    for (const QByteArray& target : std::as_const(targets))
        arguments << QString::fromLatin1(target);
    owner.start(QStringLiteral(TEVU_SELECTION_OWNER), arguments);
    QVERIFY(owner.waitForStarted(5000));
    owner.write(data);
    owner.closeWriteChannel();
    QVERIFY(owner.waitForReadyRead(10000));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    QCOMPARE(clipboard->string(), text);
    // The bound counts characters: the first 5 of the UTF-8 row are "Grüße".
    QCOMPARE(clipboard->boundedString(5), text ? std::optional<QString>(text->left(5)) : std::nullopt);
    // Text comes back as UTF-8 bytes, also for the Latin-1 row.
    QCOMPARE(clipboard->data(PasteboardType::string), text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt);
    owner.terminate();
    owner.waitForFinished(5000);
}

void X11PasteboardTest::aLongTextIsReadAsFarAsWanted_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("readWhole");  // whether string() gives it all (within the size bound of a read)
    QTest::newRow("3 MB") << 3 << true;
    QTest::newRow("50 MB, above what a read takes whole") << 50 << false;
}

void X11PasteboardTest::aLongTextIsReadAsFarAsWanted()
{
    QFETCH(int, megabytes);
    QFETCH(bool, readWhole);
    // Two characters ahead, so that a cut after 1008 characters would halve the emoji of a line.
    const QByteArray line = QStringLiteral("Grüße aus 東京 🎉 ").toUtf8();
    // The line is 16 UTF-16 units; 1008 minus the 2 of "ab" is 62 lines plus 14 units, which ends
    // on the first half of 🎉, so the read stops at 1007.
    QByteArray big = "ab";
    while (big.size() < megabytes * 1024 * 1024)
        big += line;
    const QString whole = QString::fromUtf8(big);
    const qint64 before = clipboard->changeCount();
    QProcess* owner = takeWithXclip("clipboard", big);
    // Thirty seconds, since the owner may take a while to get 50 MB in place.
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 30000);

    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<QString> start = clipboard->boundedString(1008);
    // A bounded read of a large text must come back quickly, not after the whole transfer.
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(start);
    QCOMPARE(start->size(), 1007);
    QVERIFY(start->endsWith(QStringLiteral("東京 ")));
    QCOMPARE(*start, whole.left(1007));
    // The rest is taken and dropped while the event loop runs (the read did not wait for it): the owner ends
    // its transfer, and answers the next read.
    QTRY_COMPARE_WITH_TIMEOUT(xclip->finishedTransfers(owner), 1, 60000);
    // A later read is served again from the start of the text.
    QCOMPARE(clipboard->boundedString(3), std::optional<QString>(QStringLiteral("abG")));
    if (readWhole)
        QCOMPARE(clipboard->string(), std::optional<QString>(whole));
}

void X11PasteboardTest::readsOfOurContentsAreCounted()
{
    clipboard->setString(QStringLiteral("lent words"));
    // Our own write starts at zero reads.
    QCOMPARE(clipboard->readCount(), 0);
    readWithXclip("clipboard", "TARGETS");
    // Asking for TARGETS is not counted as a read of the contents.
    QCOMPARE(clipboard->readCount(), 0);
    QCOMPARE(readWithXclip("clipboard"), QByteArray("lent words"));
    QCOMPARE(clipboard->readCount(), 1);
    clipboard->setString(QStringLiteral("new words"));
    // A new write starts the count again from zero.
    QCOMPARE(clipboard->readCount(), 0);
}

void X11PasteboardTest::aWriteRightAfterAnotherClientsTakeoverIsOurs()
{
    // Qt learns of xclip's takeover a moment after we do; its own request must not lose to it.
    for (int round = 0; round < 5; ++round) {
        const qint64 before = clipboard->changeCount();
        takeWithXclip("clipboard", "theirs");
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
        clipboard->setString(QStringLiteral("ours %1").arg(round));
        // Right after setString we are the owner, with no event loop run in between.
        QCOMPARE(clipboard->ownerProcessIdentifier(), std::optional<qint64>(QCoreApplication::applicationPid()));
        QCOMPARE(readWithXclip("clipboard"), QStringLiteral("ours %1").arg(round).toUtf8());
    }
}

void X11PasteboardTest::aTakeoverNotYetReadCountsBeforeOurWrite()
{
    const qint64 before = clipboard->changeCount();
    QProcess* theirs = takeWithXclip("clipboard", "the user's own words");
    // Waits until xclip has all its data, so that it takes the selection.
    QVERIFY(theirs->waitForBytesWritten(5000));
    // xclip owns the clipboard; the notice of it waits unread (nothing runs the event loop here).
    QDeadlineTimer deadline(10000);
    // ownerProcessIdentifier answers without the event loop, so it sees xclip's takeover while the
    // notice of it is still queued.
    while (clipboard->ownerProcessIdentifier() != std::optional<qint64>(theirs->processId()) && !deadline.hasExpired())
        QThread::msleep(10);
    QCOMPARE(clipboard->ownerProcessIdentifier(), std::optional<qint64>(theirs->processId()));
    // Our write comes after that takeover, and nothing comes after our write: the contents are still ours.
    const qint64 ours = clipboard->setString(QStringLiteral("dictated text"));
    // The queued takeover is counted first (before + 1), then our write (before + 2).
    QCOMPARE(ours, before + 2);
    QCoreApplication::processEvents();
    // Handling the queued notice does not move the count again.
    QCOMPARE(clipboard->changeCount(), ours);
}

void X11PasteboardTest::theOwnersProcessIsKnown()
{
    clipboard->clearContents();
    // After a clear the selection has no owner, so there is no process.
    QCOMPARE(clipboard->ownerProcessIdentifier(), std::nullopt);
    clipboard->setString(QStringLiteral("ours"));
    QCOMPARE(clipboard->ownerProcessIdentifier(), std::optional<qint64>(QCoreApplication::applicationPid()));
    const qint64 before = clipboard->changeCount();
    QProcess* xclip = takeWithXclip("clipboard", "theirs");
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->changeCount(), before + 1, 10000);
    // The owner's process is now xclip's own pid.
    QCOMPARE(clipboard->ownerProcessIdentifier(), std::optional<qint64>(xclip->processId()));
}

TEVU_TEST(X11PasteboardTest)
#include "X11PasteboardTest.moc"
