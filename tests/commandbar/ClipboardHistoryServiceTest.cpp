#include "commandbar/providers/ClipboardHistoryService.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The registrations of tevu's own pasteboard writes.
class ClipboardHistoryServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theIgnoredSetIsPruned_data();
    void theIgnoredSetIsPruned();
};

void ClipboardHistoryServiceTest::theIgnoredSetIsPruned_data()
{
    QTest::addColumn<QList<qint64>>("registered");
    QTest::addColumn<QList<qint64>>("expected");
    QList<qint64> sixteen;
    for (qint64 count = 1; count <= 16; ++count)
        sixteen << count;
    QTest::newRow("sixteen counts all stay") << sixteen << sixteen;
    QTest::newRow("a seventeenth leaves the eight highest")
        << (QList<qint64>(sixteen) << 17) << QList<qint64>{10, 11, 12, 13, 14, 15, 16, 17};
    QTest::newRow("order of registration does not matter: the highest stay")
        << QList<qint64>{40, 3, 39, 2, 38, 1, 37, 4, 36, 5, 35, 6, 34, 7, 33, 8, 9}
        << QList<qint64>{33, 34, 35, 36, 37, 38, 39, 40};
    QTest::newRow("a count registered twice is one") << QList<qint64>{5, 5, 6} << QList<qint64>{5, 6};
}

void ClipboardHistoryServiceTest::theIgnoredSetIsPruned()
{
    QFETCH(QList<qint64>, registered);
    QFETCH(QList<qint64>, expected);
    test::FakeEnvironment env;
    for (qint64 count : registered)
        ClipboardHistoryService::shared().ignoreChangeCount(count);
    const std::set<qint64>& ignored = ClipboardHistoryService::shared().ignoredChangeCounts;
    QCOMPARE(QList<qint64>(ignored.begin(), ignored.end()), expected);
}

TEVU_TEST(ClipboardHistoryServiceTest)
#include "ClipboardHistoryServiceTest.moc"
