/*
 * Runs ScreenshotCapture::capture against the fake platform's screen capture, which records each
 * output path requested and lets the test end the selection with select, cancel, or a launch
 * error. Each test gets a fresh FakeEnvironment in init and drops it in cleanup. The checks cover
 * where the file goes and its name, the single log line, whether the callback receives the path,
 * and that discard removes the file. The QObject passed to capture bounds the callback: once it is
 * gone, a finished picture is deleted rather than shown.
 */
#include "app/ScreenshotCapture.h"
#include "core/Paths.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace tevu;

// The screenshot shortcut's capture with a selection the test ends: what is saved where, what is logged,
// and who gets the picture.
class ScreenshotCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void everyCaptureHasItsOwnFile();
    void pictureWithoutAnyoneToShowItIsRemoved();

private:
    std::unique_ptr<test::FakeEnvironment> fake;
};

void ScreenshotCaptureTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
}

void ScreenshotCaptureTest::cleanup()
{
    fake.reset();
}

void ScreenshotCaptureTest::outcomes_data()
{
    // The three rows cover a pick, a cancel and a launch that fails.
    QTest::addColumn<QString>("user");  // "select", "escape", or "no program"
    QTest::addColumn<bool>("handedOn");
    QTest::addColumn<QString>("line");
    QTest::newRow("a region is picked") << "select" << true << "Screenshot saved to: ";
    QTest::newRow("Escape cancels") << "escape" << false << "Screenshot cancelled by user";
    QTest::newRow("the selection cannot start") << "no program" << false << "Failed to run screencapture: No such file or directory";
}

void ScreenshotCaptureTest::outcomes()
{
    QFETCH(QString, user);
    QFETCH(bool, handedOn);
    QFETCH(QString, line);
    FakeScreenCapture& screen = *fake->platform().screenCapture;
    // Set before capture, so the request fails at launch and no select or cancel follows.
    if (user == "no program")
        screen.launchError = QStringLiteral("No such file or directory");
    test::LogCapture logs;
    QStringList shown;
    QObject panelOwner;
    ScreenshotCapture::capture(&panelOwner, [&shown](const QString& path) { shown << path; });
    QCOMPARE(screen.requests.size(), 1);
    const QString path = screen.requests.first();
    // Screenshots go to the private temporary folder, not a shared one.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(fake->environment().paths->privateTempDir()).absoluteFilePath());
    // Name is "tevu_screenshot_" plus an upper-case UUID and ".png", so captures never share a
    // file.
    QVERIFY2(QRegularExpression("^tevu_screenshot_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$")
                 .match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    if (user == "select")
        screen.select(QImage(40, 30, QImage::Format_RGB32));
    else if (user == "escape")
        screen.cancel();
    QCOMPARE(shown, handedOn ? QStringList{path} : QStringList{});
    // Exactly one line is logged; on success the saved path is appended to it.
    QCOMPARE(logs.lines(), QStringList{handedOn ? line + path : line});
    // Cancel and launch failure leave no file behind.
    QCOMPARE(QFile::exists(path), handedOn);
    if (handedOn) {
        QCOMPARE(QImage(path).size(), QSize(40, 30));
        ScreenshotCapture::discard(path);
        QVERIFY(!QFile::exists(path));
    }
}

void ScreenshotCaptureTest::everyCaptureHasItsOwnFile()
{
    FakeScreenCapture& screen = *fake->platform().screenCapture;
    QStringList shown;
    QObject owner;
    // Two captures with the same owner, each finished before the next.
    for (int i = 0; i < 2; ++i) {
        ScreenshotCapture::capture(&owner, [&shown](const QString& path) { shown << path; });
        screen.select();
    }
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0) != shown.at(1));
    // Closing the second panel removes only the second file.
    ScreenshotCapture::discard(shown.at(1));
    QVERIFY(QFile::exists(shown.at(0)));
    QVERIFY(!QFile::exists(shown.at(1)));
}

void ScreenshotCaptureTest::pictureWithoutAnyoneToShowItIsRemoved()
{
    FakeScreenCapture& screen = *fake->platform().screenCapture;
    bool shown = false;
    {
        QObject owner;
        // The owner is destroyed before the selection ends, so the callback must not run and the
        // saved picture must be removed.
        ScreenshotCapture::capture(&owner, [&shown](const QString&) { shown = true; });
    }
    screen.select();
    QVERIFY(!shown);
    QVERIFY(!QFile::exists(screen.requests.first()));
}

TEVU_TEST(ScreenshotCaptureTest)
#include "ScreenshotCaptureTest.moc"
