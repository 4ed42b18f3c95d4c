/*
 * Drives CursorPaster::paste into real windows on the harness desktop, one data row per target and
 * insertion route. Each row first has an xclip process take the clipboard with the user's own
 * contents. It may then switch off the accessibility preference or desktop accessibility. It
 * starts either an xterm that records what it receives in a temporary file, or a text field
 * prefilled with "Dear ", and waits until that target is ready and focused before pasting. init
 * and cleanup build and destroy the desktop, target and xclip for every row, so no state carries
 * from one row to the next.
 */
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "selection/CursorPaster.h"
#include "support/DesktopEnvironment.h"
#include "support/PictureChecks.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "support/Xclip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {
// Accents, CJK and an emoji: text whose length differs in code points, UTF-16 units and UTF-8 bytes.
const QString inserted = QStringLiteral("send the café crème recipe to zoë — fin 日本語 🎉");

}  // namespace

// CursorPaster into other applications on the real desktop: a Qt field and GTK 3's entry and text view
// (AT-SPI) and xterm (none), through accessibility or the pasteboard, with the user's clipboard back
// afterwards. The text always arrives whole, and once.
class TextInsertionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theTextReachesTheCursor_data();
    void theTextReachesTheCursor();

private:
    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    std::unique_ptr<test::Xclip> xclip;
};

void TextInsertionTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    // Desktop accessibility is switched on before anything is built, so every row starts with it
    // on; the "accessibility off" row switches it off itself later.
    QVERIFY(test::setDesktopAccessibility(true));
    desktop = std::make_unique<test::DesktopEnvironment>();
    target = std::make_unique<test::TargetApp>();
    xclip = std::make_unique<test::Xclip>();
}

// Destroys the target first, then the clipboard owner, then the desktop, and switches desktop
// accessibility off whichever route the row took.
void TextInsertionTest::cleanup()
{
    target.reset();
    xclip.reset();
    desktop.reset();
    test::setDesktopAccessibility(false);
}

void TextInsertionTest::theTextReachesTheCursor_data()
{
    using Toolkit = test::TargetApp::Toolkit;
    // True starts an xterm; the toolkit column is then ignored.
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<Toolkit>("toolkit");
    QTest::addColumn<QString>("path");  // "accessibility", "preference off", "accessibility off"
    // The user's clipboard contents as a MIME type and bytes, put in place before the paste and
    // expected back byte for byte afterwards.
    QTest::addColumn<QString>("clipboardType");
    QTest::addColumn<QByteArray>("clipboard");

    const QByteArray text("the user's own words");
    QTest::newRow("Qt field through accessibility; the user's text untouched")
        << false << Toolkit::qt << "accessibility" << "text/plain" << text;
    QTest::newRow("GTK entry through accessibility; the user's text untouched")
        << false << Toolkit::gtkEntry << "accessibility" << "text/plain" << text;
    QTest::newRow("GTK text view through accessibility; the user's text untouched")
        << false << Toolkit::gtkTextView << "accessibility" << "text/plain" << text;
    QTest::newRow("Qt field through the pasteboard (preference off); the user's image back")
        << false << Toolkit::qt << "preference off" << "image/png" << test::pngPicture(Qt::darkMagenta);
    QTest::newRow("GTK entry through the pasteboard (preference off); the user's text back")
        << false << Toolkit::gtkEntry << "preference off" << "text/plain" << text;
    QTest::newRow("Qt field through the pasteboard when accessibility is refused; the user's text back")
        << false << Toolkit::qt << "accessibility off" << "text/plain" << text;
    // Terminal rows say "accessibility", but for them the focused-element wait and the
    // clipboard-owner check are both skipped.
    QTest::newRow("xterm through Shift+Insert; the user's text back")
        << true << Toolkit::qt << "accessibility" << "text/plain" << text;
    QTest::newRow("xterm; the user's image back") << true << Toolkit::qt << "accessibility" << "image/png" << test::pngPicture(Qt::darkMagenta);
}

void TextInsertionTest::theTextReachesTheCursor()
{
    QFETCH(bool, terminal);
    QFETCH(test::TargetApp::Toolkit, toolkit);
    QFETCH(QString, path);
    QFETCH(QString, clipboardType);
    QFETCH(QByteArray, clipboard);

    Pasteboard& pasteboard = *desktop->platform().pasteboard;
    // Baseline taken before xclip takes the clipboard, so before + 1 is the count that belongs to
    // the user's copy.
    const qint64 before = pasteboard.changeCount();
    // The owner process is kept to check that it still holds the clipboard after an accessibility
    // paste.
    const QProcess* owner = xclip->take(QStringLiteral("clipboard"), clipboard, clipboardType);
    // Waits until exactly one change is seen; with a baseline of 7 the count must reach 8, and
    // accessibility rows later require it to still be 8.
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.changeCount(), before + 1, 10000);
    // Turning CursorPaster's accessibility insertion off in the preferences forces the pasteboard
    // route.
    if (path == u"preference off")
        desktop->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    if (path == u"accessibility off")
        QVERIFY(test::setDesktopAccessibility(false));

    QTemporaryDir dir;
    // The xterm writes what it receives to this file; the QTemporaryDir removes it when the row
    // returns.
    const QString keys = dir.filePath(QStringLiteral("keys"));
    if (terminal) {
        QVERIFY(target->startXterm(QStringLiteral("$ "), keys));
        QTRY_VERIFY_WITH_TIMEOUT(target->xtermReady(), 10000);
    } else {
        // Prefilled text that must stay in front of the inserted text.
        test::TargetApp::Options options{QStringLiteral("Dear ")};
        options.toolkit = toolkit;
        QVERIFY(target->startTextTarget(options));
        // An empty geometry means the field is not yet on screen; the next wait makes sure its
        // window is active, so the paste lands there.
        QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), target->pid(), 10000);
        if (path == u"accessibility") {
            Accessibility& accessibility = *desktop->platform().accessibility;
            // Waits until accessibility reports a focused element for the target's pid, with each
            // query bounded by 350 ms.
            QTRY_VERIFY_WITH_TIMEOUT(accessibility.focusedElement(target->pid(), Duration(350)).value.has_value(), 10000);
        }
    }

    CursorPaster::paste(inserted);
    if (terminal) {
        // Reads the file again on every poll and gives an empty string while the file cannot be
        // opened yet.
        const auto received = [&] {
            QFile file(keys);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // An exact comparison of the whole string shows the text arrived complete and only once.
        QTRY_COMPARE_WITH_TIMEOUT(received(), inserted, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Dear ") + inserted, 10000);
    }

    if (path == u"accessibility" && !terminal) {
        // Nothing of ours ever touched the clipboard: the user's application still holds it.
        QCOMPARE(pasteboard.changeCount(), before + 1);
        QCOMPARE(pasteboard.ownerProcessIdentifier(), std::optional<qint64>(owner->processId()));
    }
    // The user's contents come back once the paste is done, and the text went in once.
    QTRY_COMPARE_WITH_TIMEOUT(test::Xclip::read(QStringLiteral("clipboard"), clipboardType), clipboard, 10000);
    // Checked again after the clipboard has been restored, so the restore did not paste a second
    // time.
    if (!terminal)
        QCOMPARE(target->text(), QStringLiteral("Dear ") + inserted);
}

TEVU_TEST(TextInsertionTest)
#include "TextInsertionTest.moc"
