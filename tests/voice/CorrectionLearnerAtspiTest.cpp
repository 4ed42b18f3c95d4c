/*
 * Drives a real desktop session. TargetApp starts another application with a text field, the
 * dictated text is inserted into that field through AT-SPI, and XTest key taps then correct its
 * last word. After that, DictationCorrectionLearner must hold that single pair and have saved it
 * to its file. init skips the test unless the desktop harness variable is set, and turns desktop
 * accessibility on; cleanup tears things down in reverse order and turns accessibility off.
 */
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice/DictationCorrectionLearner.h"

#include <QFile>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

// The correction learner watching a real text field of another application over the desktop's AT-SPI bus.
class CorrectionLearnerAtspiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void learnsACorrectionTypedIntoTheField();

private:
    std::unique_ptr<DesktopEnvironment> desktop;
    std::unique_ptr<TargetApp> target;
};

void CorrectionLearnerAtspiTest::init()
{
    // Without the harness variable, the test is skipped rather than failed.
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    QVERIFY(setDesktopAccessibility(true));
    desktop = std::make_unique<DesktopEnvironment>();
    target = std::make_unique<TargetApp>();
}

void CorrectionLearnerAtspiTest::cleanup()
{
    // The target application is released before the desktop it runs in.
    target.reset();
    desktop.reset();
    setDesktopAccessibility(false);
}

void CorrectionLearnerAtspiTest::learnsACorrectionTypedIntoTheField()
{
    Accessibility& accessibility = *desktop->platform().accessibility;
    QVERIFY(target->startTextTarget({QStringLiteral("Notes: ")}));
    // Each wait allows up to 10 s for the other application to show its field, take focus and
    // expose a focused element over the bus.
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target->pid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(accessibility.focusedElement(target->pid(), Duration(350)).value.has_value(), 10000);

    // The dictation lands at the caret, as the paste puts it there, and the learner hears of it.
    LogCapture logs;
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    const QString dictated = QStringLiteral("we deploy on Kubernets");
    const AccessibleElement field = *accessibility.focusedElement(target->pid(), Duration(350)).value;
    // Setting the selected text at the focused caret inserts the dictation where a paste would
    // have put it.
    QCOMPARE(accessibility.setSelectedText(field, dictated), AXError::success);
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Notes: ") + dictated, 10000);
    learner.notePaste(dictated);
    // Watching begins only after notePaste, and it is awaited as an asynchronous result.
    QTRY_VERIFY_WITH_TIMEOUT(learner.isWatching(), 10000);

    // The user fixes the last word with the keyboard.
    QVERIFY(typeWithXTest({"tap:BackSpace", "tap:e", "tap:s"}));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Notes: we deploy on Kubernetes"), 10000);

    // The next recording ends the watch.
    learner.evaluatePending();
    QCOMPARE(learner.terms.size(), 1);
    QCOMPARE(learner.terms.first().id(), QString::fromUtf8("Kubernets→Kubernetes"));
    QVERIFY(logs.contains(QString::fromUtf8("📝 Correction noticed: Kubernets → Kubernetes")));
    QFile file(learner.fileURL());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file must decode to exactly the terms the learner holds in memory.
    QCOMPARE(learnedterms::decode(file.readAll()), std::optional(learner.terms));
}

TEVU_TEST(CorrectionLearnerAtspiTest)
#include "CorrectionLearnerAtspiTest.moc"
