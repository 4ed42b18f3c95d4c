#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "selection/CursorPaster.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "support/Xclip.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {
const QString inserted = QStringLiteral("héllo wörld ✓");

QByteArray pngImage()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}
}  // namespace

// CursorPaster into other applications on the real desktop: a Qt field (AT-SPI) and xterm (none), through
// accessibility or the pasteboard, with the user's clipboard back afterwards.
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
    QVERIFY(test::setDesktopAccessibility(true));
    desktop = std::make_unique<test::DesktopEnvironment>();
    target = std::make_unique<test::TargetApp>();
    xclip = std::make_unique<test::Xclip>();
}

void TextInsertionTest::cleanup()
{
    target.reset();
    xclip.reset();
    desktop.reset();
    test::setDesktopAccessibility(false);
}

void TextInsertionTest::theTextReachesTheCursor_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("path");  // "accessibility", "preference off", "accessibility off"
    QTest::addColumn<QString>("clipboardType");
    QTest::addColumn<QByteArray>("clipboard");

    const QByteArray text("the user's own words");
    QTest::newRow("Qt field through accessibility; the user's text untouched")
        << false << "accessibility" << "text/plain" << text;
    QTest::newRow("Qt field through the pasteboard (preference off); the user's image back")
        << false << "preference off" << "image/png" << pngImage();
    QTest::newRow("Qt field through the pasteboard when accessibility is refused; the user's text back")
        << false << "accessibility off" << "text/plain" << text;
    QTest::newRow("xterm through Shift+Insert; the user's text back") << true << "accessibility" << "text/plain" << text;
    QTest::newRow("xterm; the user's image back") << true << "accessibility" << "image/png" << pngImage();
}

void TextInsertionTest::theTextReachesTheCursor()
{
    QFETCH(bool, terminal);
    QFETCH(QString, path);
    QFETCH(QString, clipboardType);
    QFETCH(QByteArray, clipboard);

    Pasteboard& pasteboard = *desktop->platform().pasteboard;
    const qint64 before = pasteboard.changeCount();
    const QProcess* owner = xclip->take(QStringLiteral("clipboard"), clipboard, clipboardType);
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.changeCount(), before + 1, 10000);
    if (path == u"preference off")
        desktop->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    if (path == u"accessibility off")
        QVERIFY(test::setDesktopAccessibility(false));

    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys"));
    if (terminal) {
        QVERIFY(target->startXterm(QStringLiteral("$ "), keys));
        QTRY_VERIFY_WITH_TIMEOUT(target->xtermReady(), 10000);
    } else {
        QVERIFY(target->startTextTarget({QStringLiteral("Dear ")}));
        QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    }

    CursorPaster::paste(inserted);
    if (terminal) {
        const auto received = [&] {
            QFile file(keys);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(received(), inserted, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Dear ") + inserted, 10000);
    }

    if (path == u"accessibility" && !terminal) {
        // Nothing of ours ever touched the clipboard: the user's application still holds it.
        QCOMPARE(pasteboard.changeCount(), before + 1);
        QCOMPARE(pasteboard.ownerProcessIdentifier(), std::optional<qint64>(owner->processId()));
    }
    // The user's contents come back once the paste is done.
    QTRY_COMPARE_WITH_TIMEOUT(test::Xclip::read(QStringLiteral("clipboard"), clipboardType), clipboard, 10000);
}

TEVU_TEST(TextInsertionTest)
#include "TextInsertionTest.moc"
