#include "commandbar/providers/ClipboardHistoryService.h"
#include "selection/ClipboardBackup.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

namespace {
const QList<PasteboardItem> usersItems{
    PasteboardItem{{PasteboardType::string, "rich words"}, {PasteboardType::html, "<b>rich</b> words"},
                   {PasteboardType::png, "a picture"}},
    PasteboardItem{{PasteboardType::fileURLs, "file:///home/user/notes.txt"}},
};

bool ignored(qint64 changeCount)
{
    return ClipboardHistoryService::shared().ignoredChangeCounts.contains(changeCount);
}
}  // namespace

// Snapshots of the pasteboard, lent and given back.
class ClipboardBackupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { env = std::make_unique<test::FakeEnvironment>(); }
    void cleanup() { env.reset(); }
    void aSnapshotHoldsEveryItemAndFormat();
    void lendingWritesTheTextAndRegistersIt();
    void restoreBringsEverythingBackWhileTheLentWriteIsCurrent();
    void restoreLeavesAChangedPasteboardAlone();
    void aFreshSnapshotIsNeverRestored();
    void anEmptySnapshotRestoresAnEmptyPasteboard();
    void markingTheCopyOfAnotherApplicationAsOurOwn();
    void theSelectionIsNotTheHistorysBusiness();

private:
    FakePasteboard& pasteboard() { return *env->platform().pasteboard; }
    std::unique_ptr<test::FakeEnvironment> env;
};

void ClipboardBackupTest::aSnapshotHoldsEveryItemAndFormat()
{
    pasteboard().takeOver(usersItems, 7);
    const ClipboardBackup backup = ClipboardBackup::capture();
    QCOMPARE(backup.items, usersItems);
    QCOMPARE(backup.lentChangeCount, std::nullopt);
    pasteboard().clearContents();
    QCOMPARE(ClipboardBackup::capture().items, QList<PasteboardItem>{});
}

void ClipboardBackupTest::lendingWritesTheTextAndRegistersIt()
{
    pasteboard().takeOver(usersItems, 7);
    ClipboardBackup backup = ClipboardBackup::capture();
    backup.lend(QStringLiteral("lent words"));
    QCOMPARE(pasteboard().string(), std::optional<QString>("lent words"));
    QCOMPARE(pasteboard().types(), QStringList{PasteboardType::string});
    QCOMPARE(backup.lentChangeCount, std::optional<qint64>(pasteboard().changeCount()));
    QVERIFY(ignored(pasteboard().changeCount()));
}

void ClipboardBackupTest::restoreBringsEverythingBackWhileTheLentWriteIsCurrent()
{
    pasteboard().takeOver(usersItems, 7);
    ClipboardBackup backup = ClipboardBackup::capture();
    backup.lend(QStringLiteral("lent words"));
    backup.restore();
    QCOMPARE(pasteboard().snapshot(), usersItems);
    QVERIFY(ignored(pasteboard().changeCount()));
}

void ClipboardBackupTest::restoreLeavesAChangedPasteboardAlone()
{
    pasteboard().takeOver(usersItems, 7);
    ClipboardBackup backup = ClipboardBackup::capture();
    backup.lend(QStringLiteral("lent words"));
    pasteboard().takeOver({PasteboardItem{{PasteboardType::string, "newer"}}}, 7);
    const int writes = pasteboard().writeCount();
    backup.restore();
    QCOMPARE(pasteboard().string(), std::optional<QString>("newer"));
    QCOMPARE(pasteboard().writeCount(), writes);
}

void ClipboardBackupTest::aFreshSnapshotIsNeverRestored()
{
    pasteboard().takeOver(usersItems, 7);
    const ClipboardBackup backup = ClipboardBackup::capture();
    pasteboard().setString(QStringLiteral("ours, not lent"));
    backup.restore();
    QCOMPARE(pasteboard().string(), std::optional<QString>("ours, not lent"));
}

void ClipboardBackupTest::anEmptySnapshotRestoresAnEmptyPasteboard()
{
    ClipboardBackup backup = ClipboardBackup::capture();
    backup.lend(QStringLiteral("lent words"));
    backup.restore();
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{});
    QVERIFY(ignored(pasteboard().changeCount()));
}

void ClipboardBackupTest::markingTheCopyOfAnotherApplicationAsOurOwn()
{
    pasteboard().takeOver(usersItems, 7);
    ClipboardBackup backup = ClipboardBackup::capture();
    pasteboard().takeOver({PasteboardItem{{PasteboardType::string, "copied for us"}}}, 7);
    backup.markLent();
    QVERIFY(ignored(pasteboard().changeCount()));
    backup.restore();
    QCOMPARE(pasteboard().snapshot(), usersItems);
}

void ClipboardBackupTest::theSelectionIsNotTheHistorysBusiness()
{
    FakePasteboard& selection = *env->platform().selectionPasteboard;
    selection.takeOver({PasteboardItem{{PasteboardType::string, "selected"}}}, 7);
    ClipboardBackup backup = ClipboardBackup::capture(env->platform().selectionPasteboard);
    backup.lend(QStringLiteral("lent words"));
    QCOMPARE(selection.string(), std::optional<QString>("lent words"));
    QCOMPARE(ClipboardHistoryService::shared().ignoredChangeCounts, std::set<qint64>{});
    backup.restore();
    QCOMPARE(selection.string(), std::optional<QString>("selected"));
    QCOMPARE(pasteboard().writeCount(), 0);
}

TEVU_TEST(ClipboardBackupTest)
#include "ClipboardBackupTest.moc"
