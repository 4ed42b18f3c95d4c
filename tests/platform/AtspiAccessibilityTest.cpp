/*
 * Drives real applications through the platform's Accessibility layer over the desktop's AT-SPI
 * bus: a Qt field, a GTK entry, a GTK text view and an xterm. Checks cover reading, insertion at
 * the caret or over a selection, the rollback of a refused insertion, password fields, a terminal
 * without AT-SPI, and a frozen process. init requires the harness, switches desktop accessibility
 * on and builds a fresh DesktopEnvironment and TargetApp for each test. cleanup resumes a stopped
 * target, drops both, and switches accessibility off. Keys and pointer go through XTest, so
 * selections are made as a user makes them, and asynchronous effects are polled for up to 10 s.
 */
#include "core/Log.h"
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tevu;

namespace {
// Accents, CJK and an emoji: text whose length differs in code points, UTF-16 units and UTF-8 bytes.
const QString wholeText = QStringLiteral("send the café crème recipe to zoë — fin 日本語 🎉");
}  // namespace

// Another application's field through the desktop's real AT-SPI bus.
class AtspiAccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void trustFollowsTheDesktopSwitch();
    void theFocusedFieldOfAnotherApplication();
    void insertionReplacesTheSelectionOrGoesToTheCaret_data();
    void insertionReplacesTheSelectionOrGoesToTheCaret();
    void aTextTheFieldCannotHoldIsTakenBack_data();
    void aTextTheFieldCannotHoldIsTakenBack();
    void aPasswordFieldIsNeverRead();
    void aTerminalWithoutAtspiOffersItsSelection();
    void anApplicationThatDoesNotAnswerCostsTheTimeOutAtMost();

private:
    // Starts the Qt target and waits until its field has the focus and AT-SPI knows it.
    bool startTarget(const test::TargetApp::Options& options);
    // Queries again on each call, bounded by 350 ms. It returns a default AccessibleElement when
    // nothing is focused, so callers can always pass a value on.
    AccessibleElement focused();

    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    // Points into desktop's platform, so it is valid only while desktop lives; cleanup resets
    // desktop after target.
    Accessibility* accessibility = nullptr;
};

void AtspiAccessibilityTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    QVERIFY(test::setDesktopAccessibility(true));
    desktop = std::make_unique<test::DesktopEnvironment>();
    accessibility = desktop->platform().accessibility.get();
    target = std::make_unique<test::TargetApp>();
}

void AtspiAccessibilityTest::cleanup()
{
    // Resumes a target left stopped by the frozen-application test before it is dropped; SIGCONT
    // does nothing to a running process. The pid() > 0 check matters because kill with pid 0 would
    // signal the whole process group.
    if (target && target->pid() > 0)
        ::kill(pid_t(target->pid()), SIGCONT);
    target.reset();
    desktop.reset();
    // Switched off last, once the applications and the environment are gone.
    test::setDesktopAccessibility(false);
}

bool AtspiAccessibilityTest::startTarget(const test::TargetApp::Options& options)
{
    // Two waits in order: the field must have geometry, then AT-SPI must report a focused element
    // for that pid. False if either 10 s wait runs out.
    if (!target->startTextTarget(options))
        return false;
    return QTest::qWaitFor([&] { return !target->fieldGeometry().isEmpty(); }, 10000)
           && QTest::qWaitFor(
        [&] { return accessibility->focusedElement(target->pid(), Duration(350)).value.has_value(); }, 10000);
}

AccessibleElement AtspiAccessibilityTest::focused()
{
    return accessibility->focusedElement(target->pid(), Duration(350)).value.value_or(AccessibleElement{});
}

void AtspiAccessibilityTest::trustFollowsTheDesktopSwitch()
{
    // Starts with the switch off, so that promptForTrust is what turns it on. The D-Bus Get below
    // then confirms org.a11y.Status IsEnabled directly on the session bus, bypassing the
    // Accessibility layer.
    QVERIFY(test::setDesktopAccessibility(false));
    QVERIFY(!accessibility->isProcessTrusted());
    QVERIFY(accessibility->promptForTrust());
    QVERIFY(accessibility->isProcessTrusted());

    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toBool(), true);
}

void AtspiAccessibilityTest::theFocusedFieldOfAnotherApplication()
{
    QVERIFY(startTarget({QStringLiteral("alpha beta gamma")}));
    const AccessibleElement field = focused();
    QCOMPARE(accessibility->role(field).value.value_or(QString()), AXRole::textField);
    QCOMPARE(accessibility->value(field).value.value_or(QString()), QStringLiteral("alpha beta gamma"));
    QCOMPARE(accessibility->isSelectedTextSettable(field).value, std::optional<bool>(true));
    // With no selection the read succeeds with empty text, which is distinct from a failed read.
    const AXResult<QString> nothing = accessibility->selectedText(field);
    QVERIFY(nothing.succeeded());
    QCOMPARE(nothing.value.value_or(QString()), QString());

    // The caret is at the end: Shift+Ctrl+Left selects the last word.
    QVERIFY(test::typeWithXTest({"down:Shift_L", "down:Control_L", "tap:Left", "up:Control_L", "up:Shift_L"}));
    // Polled because the selection change reaches AT-SPI asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(accessibility->selectedText(focused()).value, std::optional<QString>("gamma"), 10000);
}

// Six rows: each toolkit at the caret and over a selection. From the end of "alpha beta ",
// Ctrl+Shift+Left selects "beta ", trailing space included, which leaves "alpha " before the
// insertion.
void AtspiAccessibilityTest::insertionReplacesTheSelectionOrGoesToTheCaret_data()
{
    using Toolkit = test::TargetApp::Toolkit;
    QTest::addColumn<Toolkit>("toolkit");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    const QStringList selectLastWord{"down:Shift_L", "down:Control_L", "tap:Left", "up:Control_L", "up:Shift_L"};
    // Qt counts the insertion's length in UTF-16 units, GTK in UTF-8 bytes: accents, CJK and an emoji
    // test both.
    for (const auto& [name, toolkit] : {std::pair{"Qt field", Toolkit::qt}, std::pair{"GTK entry", Toolkit::gtkEntry},
                                        std::pair{"GTK text view", Toolkit::gtkTextView}}) {
        QTest::addRow("%s, at the caret", name) << toolkit << QStringList{} << QStringLiteral("alpha beta ") + wholeText;
        QTest::addRow("%s, over the selected word", name) << toolkit << selectLastWord << QStringLiteral("alpha ") + wholeText;
    }
}

void AtspiAccessibilityTest::insertionReplacesTheSelectionOrGoesToTheCaret()
{
    QFETCH(test::TargetApp::Toolkit, toolkit);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    test::TargetApp::Options options{QStringLiteral("alpha beta ")};
    options.toolkit = toolkit;
    QVERIFY(startTarget(options));
    if (!keys.isEmpty()) {
        QVERIFY(test::typeWithXTest(keys));
        // The selection must be visible through AT-SPI before inserting, so the insertion is made
        // over it.
        QTRY_VERIFY_WITH_TIMEOUT(!accessibility->selectedText(focused()).value.value_or(QString()).isEmpty(), 10000);
    }
    QCOMPARE(accessibility->setSelectedText(focused(), wholeText), AXError::success);
    // The application's own text is checked first, then AT-SPI's value must agree with it.
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), expected, 10000);
    QCOMPARE(accessibility->value(focused()).value, std::optional<QString>(expected));
}

void AtspiAccessibilityTest::aTextTheFieldCannotHoldIsTakenBack_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("selected");
    QTest::newRow("at the caret") << QStringList{} << QString();
    QTest::newRow("over the selected word, which comes back selected")
        << QStringList{"down:Shift_L", "down:Control_L", "tap:Left", "up:Control_L", "up:Shift_L"}
        << QStringLiteral("beta");
}

void AtspiAccessibilityTest::aTextTheFieldCannotHoldIsTakenBack()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, selected);
    // A field that keeps 20 characters: the insertion would leave a part of the text.
    test::TargetApp::Options options{QStringLiteral("alpha beta")};
    // "alpha beta" is 10 characters and wholeText is far longer, so either row's insertion
    // overflows 20.
    options.maxLength = 20;
    QVERIFY(startTarget(options));
    if (!keys.isEmpty()) {
        QVERIFY(test::typeWithXTest(keys));
        QTRY_COMPARE_WITH_TIMEOUT(accessibility->selectedText(focused()).value.value_or(QString()), selected, 10000);
    }
    QVERIFY(accessibility->setSelectedText(focused(), wholeText) != AXError::success);
    // The field is as it was, selection and all, for the paste that follows to put the text in once.
    QTRY_COMPARE_WITH_TIMEOUT(accessibility->value(focused()).value, std::optional<QString>("alpha beta"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("alpha beta"), 10000);
    // The selection comes back as before: empty at the caret, "beta" in the second row, because
    // "alpha beta" has no trailing space.
    QCOMPARE(accessibility->selectedText(focused()).value.value_or(QString()), selected);
}

void AtspiAccessibilityTest::aPasswordFieldIsNeverRead()
{
    QVERIFY(startTarget({QStringLiteral("secret words"), true, false, true}));
    // Ctrl+A selects everything, so there is a selection that could be read. Yet the role is still
    // readable while both the selected text and the value come back with no value.
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    const AccessibleElement field = focused();
    QCOMPARE(accessibility->role(field).value, std::optional<QString>(AXRole::textField));
    const AXResult<QString> selected = accessibility->selectedText(field);
    QVERIFY(selected.succeeded());
    QCOMPARE(selected.value, std::nullopt);
    QCOMPARE(accessibility->value(field).value, std::nullopt);
}

void AtspiAccessibilityTest::aTerminalWithoutAtspiOffersItsSelection()
{
    QTemporaryDir dir;
    // The xterm gets its text and a keys file in a temporary directory that is removed when the
    // test ends.
    QVERIFY(target->startXterm(QStringLiteral("alpha beta gamma"), dir.filePath(QStringLiteral("keys"))));
    QTRY_VERIFY_WITH_TIMEOUT(target->xtermReady(), 10000);
    const QRect window = test::windowGeometryOf(target->pid());
    // "beta" on the first row, in 80 columns of the window's width.
    const int cell = (window.width() - 4) / 80;
    const QPoint beta(window.x() + 2 + cell * 7, window.y() + 2 + 6);
    // A double click selects the word under the pointer. The wait below holds until the selection
    // pasteboard's owner is the xterm's process.
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(beta.x()).arg(beta.y()), "down:1", "up:1",
                                    "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(desktop->platform().selectionPasteboard->ownerProcessIdentifier(),
                              std::optional<qint64>(target->pid()), 10000);

    // Even without AT-SPI the xterm yields an element. Its selected text is the double-clicked
    // word, but it reports the text as not settable.
    const AXResult<AccessibleElement> element = accessibility->focusedElement(target->pid(), Duration(350));
    QVERIFY(element.value);
    QCOMPARE(accessibility->selectedText(*element.value).value, std::optional<QString>("beta"));
    QCOMPARE(accessibility->isSelectedTextSettable(*element.value).value, std::optional<bool>(false));
}

void AtspiAccessibilityTest::anApplicationThatDoesNotAnswerCostsTheTimeOutAtMost()
{
    QVERIFY(startTarget({QStringLiteral("frozen")}));
    const AccessibleElement field = focused();
    ::kill(pid_t(target->pid()), SIGSTOP);
    QElapsedTimer elapsed;
    elapsed.start();
    // Both calls must fail with cannotComplete rather than block until the process wakes.
    QCOMPARE(accessibility->selectedText(field).error, AXError::cannotComplete);
    QCOMPARE(accessibility->focusedElement(target->pid(), Duration(350)).error, AXError::cannotComplete);
    // Two requests, each bounded by 0.35 s; a generous margin for a loaded machine.
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
}

TEVU_TEST(AtspiAccessibilityTest)
#include "AtspiAccessibilityTest.moc"
