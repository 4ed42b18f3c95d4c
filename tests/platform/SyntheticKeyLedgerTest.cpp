#include "platform/linux/SyntheticKeyLedger.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The keys tevu typed itself, crossed off as they come back from the server.
class SyntheticKeyLedgerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ourKeysAreCrossedOffInOrder();
};

void SyntheticKeyLedgerTest::ourKeysAreCrossedOffInOrder()
{
    SyntheticKeyLedger ledger;
    ledger.expect(37, true);
    ledger.expect(54, true);
    ledger.expect(54, false);
    ledger.expect(37, false);
    QVERIFY(!ledger.consume(38, true));  // a key of the user's
    QVERIFY(ledger.consume(37, true));
    // The press of 54 never came back: the release of it is ours, and the press is forgotten.
    QVERIFY(ledger.consume(54, false));
    QCOMPARE(ledger.pending(), 1);
    QVERIFY(!ledger.consume(54, true));
    QVERIFY(ledger.consume(37, false));
    QCOMPARE(ledger.pending(), 0);
    for (int i = 0; i < 100; ++i)
        ledger.expect(quint32(i), true);
    QCOMPARE(ledger.pending(), 32);
    QVERIFY(ledger.consume(99, true));
}

TEVU_TEST(SyntheticKeyLedgerTest)
#include "SyntheticKeyLedgerTest.moc"
