/*
 * Drives UpdateService's version check, announcement decoding, package download and alerts against
 * a loopback fake backend, a fake environment and captured logs. init builds a fresh
 * FakeEnvironment, FakeBackend and LogCapture for each test and points the service at the fake
 * backend; cleanup closes any alert and releases them in reverse order. Both clear the application
 * version, so a version one test sets does not carry into the next. check and download start the
 * asynchronous calls and spin the event loop until the callback fires or ten seconds pass,
 * returning a copy of the outcome. Alert tests find the visible QMessageBox, read its texts and
 * buttons, and click buttons by label.
 */
#include "services/UpdateService.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/FakeBackend.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// Registers PeerReply as a metatype so QTest data columns can carry it.
Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {

// Ten seconds in milliseconds, the longest any wait here spins the event loop.
constexpr int networkWait = 10000;

// done separates a finished check from a wait that gave up; the tests expect update to be empty
// both on error and when the server's version is not newer.
struct CheckOutcome {
    bool done = false;
    std::optional<UpdateService::UpdateInfo> update;
    std::optional<Error> error;
};

struct DownloadOutcome {
    bool done = false;
    std::optional<Error> error;
};

// Labels in the order box->buttons() returns them, compared by the tests as ordered lists.
QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    return texts;
}

// Clicks the first button whose label matches exactly; a missing label fails the current test.
void click(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(text)));
}

QStringList filesIn(const QString& folder)
{
    // Includes hidden and system entries so a leftover dotfile or partial download still shows up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so comparisons fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class UpdateServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newerVersions_data();
    void newerVersions();
    void announcements_data();
    void announcements();
    void checkFindsANewerVersion();
    void checkWithTheLatestVersion();
    void checkFailures_data();
    void checkFailures();
    void checkWithoutABackend();
    void downloadFileNames_data();
    void downloadFileNames();
    void downloadSavesIntoDownloadsAndOpens();
    void downloadNeverReplacesAFile();
    void downloadFailures_data();
    void downloadFailures();
    void downloadRefusesUnsafeAddresses_data();
    void downloadRefusesUnsafeAddresses();
    void upToDateAlert();
    void updateAvailableAlert_data();
    void updateAvailableAlert();
    void downloadFromTheAlert();
    void cancelledProgressStillShowsTheResult();

private:
    CheckOutcome check();
    DownloadOutcome download(const QString& url);
    QString downloads() const { return env->environment().paths->downloadsDir(); }

    std::unique_ptr<FakeEnvironment> env;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<LogCapture> logs;
};

void UpdateServiceTest::init()
{
    // With the version cleared, the tests expect the service to report 1.0.0 as the current
    // version.
    QCoreApplication::setApplicationVersion(QString());
    env = std::make_unique<FakeEnvironment>();
    backend = std::make_unique<FakeBackend>();
    // Must be set before any check or download, or the service has no backend to reach.
    env->services().backendBaseURL = backend->baseUrl();
    logs = std::make_unique<LogCapture>();
}

void UpdateServiceTest::cleanup()
{
    // Alerts are closed before the environment and backend they were opened under are destroyed.
    closeAlerts();
    logs.reset();
    backend.reset();
    env.reset();
    QCoreApplication::setApplicationVersion(QString());
}

CheckOutcome UpdateServiceTest::check()
{
    // Shared with the callback so a completion arriving after the wait gives up still writes into
    // live memory.
    auto outcome = std::make_shared<CheckOutcome>();
    UpdateService::shared().checkForUpdates([outcome](const auto& update, const auto& error) {
        outcome->done = true;
        outcome->update = update;
        outcome->error = error;
    });
    static_cast<void>(QTest::qWaitFor([&] { return outcome->done; }, networkWait));  // the callers check done
    return *outcome;
}

DownloadOutcome UpdateServiceTest::download(const QString& url)
{
    auto outcome = std::make_shared<DownloadOutcome>();
    UpdateService::shared().downloadUpdate(url, [outcome](const auto& error) {
        outcome->done = true;
        outcome->error = error;
    });
    static_cast<void>(QTest::qWaitFor([&] { return outcome->done; }, networkWait));  // the callers check done
    return *outcome;
}

void UpdateServiceTest::newerVersions_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    // Pieces are compared as numbers: 10 beats 9 though "10" sorts before "9" as text.
    QTest::newRow("numbers, not text: 1.2.10 > 1.2.9") << "1.2.10" << "1.2.9" << true;
    QTest::newRow("1.2 equals 1.2.0") << "1.2" << "1.2.0" << false;
    QTest::newRow("1.2.0.1 > 1.2") << "1.2.0.1" << "1.2" << true;
    // Per the row names, a "-beta" suffix leaves 2.0 and a piece with no number such as "x" is
    // dropped, so 1.x.5 compares as 1.5 against 1.4.
    QTest::newRow("2.0.0-beta reads as 2.0") << "2.0.0-beta" << "1.9.9" << true;
    QTest::newRow("1.x.5 reads as 1.5") << "1.x.5" << "1.4" << true;
    QTest::newRow("empty is never newer") << "" << "1.0.0" << false;
    QTest::newRow("same version") << "1.0.0" << "1.0.0" << false;
    QTest::newRow("older") << "0.9" << "1.0.0" << false;
    // An empty piece is dropped, so "1..3" reads 1.3 and beats 1.2.
    QTest::newRow("empty pieces are dropped") << "1..3" << "1.2" << true;
    QTest::newRow("a plus sign is a number") << "+2" << "1.9" << true;
    // The overflowing first piece is dropped, so the server version reads as 1, which is not newer
    // than 1.0.
    QTest::newRow("a number too large for the counter is dropped") << "99999999999999999999.1" << "1.0" << false;
}

void UpdateServiceTest::newerVersions()
{
    QFETCH(QString, server);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(UpdateService::isNewerVersion(server, current), newer);
}

void UpdateServiceTest::announcements_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("notes");

    // Unknown keys such as extra are ignored.
    QTest::newRow("with release notes")
        << QByteArray(R"({"version":"2.0","downloadURL":"https://x/a.dmg","releaseNotes":"New!","extra":1})") << true << "New!";
    // A null or missing releaseNotes is accepted as empty notes; a number there, or a number as
    // the version, rejects the whole announcement.
    QTest::newRow("notes null") << QByteArray(R"({"version":"2.0","downloadURL":"https://x/a.dmg","releaseNotes":null})") << true << "";
    QTest::newRow("no notes") << QByteArray(R"({"version":"2.0","downloadURL":"https://x/a.dmg"})") << true << "";
    QTest::newRow("no version") << QByteArray(R"({"downloadURL":"https://x/a.dmg"})") << false << "";
    QTest::newRow("version as a number") << QByteArray(R"({"version":2,"downloadURL":"https://x/a.dmg"})") << false << "";
    QTest::newRow("notes as a number") << QByteArray(R"({"version":"2","downloadURL":"u","releaseNotes":3})") << false << "";
    QTest::newRow("an array") << QByteArray("[]") << false << "";
    // Bodies that are not a JSON object, an array or an HTML page, fail to decode.
    QTest::newRow("HTML") << QByteArray("<html><body>Bad gateway</body></html>") << false << "";
}

void UpdateServiceTest::announcements()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(QString, notes);
    QString error;
    const auto info = UpdateService::UpdateInfo::decode(json, &error);
    QCOMPARE(info.has_value(), valid);
    // An error message is filled in exactly when decoding fails.
    QCOMPARE(error.isEmpty(), valid);
    if (info)
        QCOMPARE(info->releaseNotes.value_or(QString()), notes);
}

void UpdateServiceTest::checkFindsANewerVersion()
{
    // The app version is empty from init, so 1.2.0 is newer than the 1.0.0 the service reports.
    backend->announceVersion(QStringLiteral("1.2.0"), QStringLiteral("https://example.com/tevu-1.2.0.dmg"), QStringLiteral("Faster."));
    const CheckOutcome outcome = check();
    QVERIFY(outcome.done);
    QVERIFY(!outcome.error);
    QVERIFY(outcome.update);
    QCOMPARE(outcome.update->version, QStringLiteral("1.2.0"));
    QCOMPARE(outcome.update->downloadURL, QStringLiteral("https://example.com/tevu-1.2.0.dmg"));

    const PeerRequest request = backend->versionRequests().first();
    // The check asks for a fresh answer with no-cache and sends no Authorization header.
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(request.header("Authorization").isEmpty());
    QVERIFY(logs->contains(QStringLiteral("🔄 Checking for updates at: ") + backend->baseUrl() + QStringLiteral("/api/version")));
    QVERIFY(logs->contains(QStringLiteral("📱 Current app version: 1.0.0")));
    QVERIFY(logs->contains(QStringLiteral("🌐 Server version: 1.2.0")));
    QVERIFY(logs->contains(QStringLiteral("📱 App version: 1.0.0")));
    QVERIFY(logs->contains(QStringLiteral("✅ Update available!")));
}

void UpdateServiceTest::checkWithTheLatestVersion()
{
    // 2.1 equals 2.1.0, so the check succeeds with neither an update nor an error.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    backend->announceVersion(QStringLiteral("2.1"), QStringLiteral("https://example.com/a.dmg"));
    const CheckOutcome outcome = check();
    QVERIFY(outcome.done);
    QVERIFY(!outcome.error);
    QVERIFY(!outcome.update);
    QVERIFY(logs->contains(QStringLiteral("📱 App version: 2.1.0")));
    QVERIFY(logs->contains(QStringLiteral("ℹ️ No update available (already latest)")));
}

void UpdateServiceTest::checkFailures_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("logLine");

    // A 500 does not fail the check by itself: the body is logged, then fails to decode as JSON.
    QTest::newRow("500 with an HTML page fails at decoding after logging it")
        << PeerReply::text("<html>Internal Server Error</html>", 500) << "JSONDecoder"
        << "Update check response: <html>Internal Server Error</html>";
    // An empty body is its own UpdateError, with the fixed description checked below.
    QTest::newRow("empty answer") << PeerReply::json("") << "UpdateError" << "";
    QTest::newRow("malformed JSON") << PeerReply::malformedJson() << "JSONDecoder" << "";
    PeerReply cut = PeerReply::json(R"({"version":"9.9.9","downloadURL":"https://example.com/a.dmg"})");
    // Cut ten bytes in, the reply ends mid-JSON and surfaces as a Network error, not a decoding
    // one.
    cut.cutAfterBytes = 10;
    QTest::newRow("connection cut") << cut << "Network" << "";
}

void UpdateServiceTest::checkFailures()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, domain);
    QFETCH(QString, logLine);
    backend->answerVersion(reply);
    const CheckOutcome outcome = check();
    QVERIFY(outcome.done);
    QVERIFY(!outcome.update);
    QVERIFY(outcome.error);
    // The domain names the stage that failed; JSONDecoder and UpdateError each get their own check
    // below.
    QCOMPARE(outcome.error->domain, domain);
    QVERIFY(!outcome.error->description().isEmpty());
    if (domain == QLatin1String("JSONDecoder"))
        QVERIFY(logs->contains(QStringLiteral("Update JSON decode error: ") + outcome.error->description()));
    if (domain == QLatin1String("UpdateError"))
        QCOMPARE(outcome.error->description(), QStringLiteral("No data received from server"));
    if (!logLine.isEmpty())
        QVERIFY(logs->contains(logLine));
}

void UpdateServiceTest::checkWithoutABackend()
{
    // With no backend URL there is nothing to send to: the callback runs before checkForUpdates
    // returns, with "Invalid update URL", and nothing is logged.
    env->services().backendBaseURL.clear();
    bool called = false;
    UpdateService::shared().checkForUpdates([&](const auto& update, const auto& error) {
        called = true;
        QVERIFY(!update);
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Invalid update URL"));
    });
    QVERIFY(called);  // at once, nothing sent
    QVERIFY(logs->lines().isEmpty());
}

void UpdateServiceTest::downloadFileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    // The name is the URL's last path component with the query left off.
    QTest::newRow("last path component") << "https://h/releases/App-2.0.dmg" << "App-2.0.dmg";
    QTest::newRow("query is not part of the name") << "https://h/dl/App.dmg?sig=1" << "App.dmg";
    // No usable name, whether no path, a bare slash, "." or "..", falls back to tevu-update.dmg.
    QTest::newRow("no path") << "https://h" << "tevu-update.dmg";
    QTest::newRow("bare slash") << "https://h/" << "tevu-update.dmg";
    QTest::newRow("dot") << "https://h/a/." << "tevu-update.dmg";
    QTest::newRow("dot dot") << "https://h/a/.." << "tevu-update.dmg";
    // Decoded slashes cannot take the name out of the folder: only the last piece, evil.dmg,
    // remains.
    QTest::newRow("encoded slashes cannot climb") << "https://h/x/..%2F..%2Fevil.dmg" << "evil.dmg";
    // Backslashes and line breaks become underscores.
    QTest::newRow("encoded backslash") << "https://h/a%5Cb.dmg" << "a_b.dmg";
    QTest::newRow("encoded line break") << "https://h/a%0Ab.dmg" << "a_b.dmg";
    // The leading dot is removed so the saved file is not hidden.
    QTest::newRow("hidden name") << "https://h/.profile" << "profile";
    // Other percent-escapes are decoded, keeping spaces and non-ASCII letters.
    QTest::newRow("spaces and accents") << "https://h/T%C3%A9vu%20Setup.dmg" << "Tévu Setup.dmg";
}

void UpdateServiceTest::downloadFileNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(UpdateService::downloadFileName(QUrl(url)), name);
}

void UpdateServiceTest::downloadSavesIntoDownloadsAndOpens()
{
    const QByteArray package(300000, 'p');
    backend->serveFile("/releases/App-2.0.dmg", PeerReply::json(package));
    const DownloadOutcome outcome = download(backend->baseUrl() + QStringLiteral("/releases/App-2.0.dmg"));
    QVERIFY(outcome.done);
    QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->description()) : "");
    // Exactly one file, so nothing temporary is left beside the package.
    QCOMPARE(filesIn(downloads()), QStringList({"App-2.0.dmg"}));
    QCOMPARE(contentOf(downloads() + QStringLiteral("/App-2.0.dmg")), package);
    // The saved package is not marked executable for its owner.
    QVERIFY(!(QFile(downloads() + QStringLiteral("/App-2.0.dmg")).permissions() & QFileDevice::ExeUser));
    // The saved file is handed to the workspace to open exactly once, by its local file URL.
    QCOMPARE(env->platform().workspace->openedURLs, QList<QUrl>({QUrl::fromLocalFile(downloads() + QStringLiteral("/App-2.0.dmg"))}));
}

void UpdateServiceTest::downloadNeverReplacesAFile()
{
    // Fills both the plain name and its first numbered variant before the download.
    QDir().mkpath(downloads());
    for (const QString& name : {QStringLiteral("App-2.0.dmg"), QStringLiteral("App-2.0 (1).dmg")}) {
        QFile existing(downloads() + QLatin1Char('/') + name);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
    }
    backend->serveFile("/releases/App-2.0.dmg", PeerReply::json("new package"));
    const DownloadOutcome outcome = download(backend->baseUrl() + QStringLiteral("/releases/App-2.0.dmg"));
    QVERIFY(outcome.done);
    QVERIFY(!outcome.error);
    QCOMPARE(contentOf(downloads() + QStringLiteral("/App-2.0.dmg")), QByteArray("mine"));
    QCOMPARE(contentOf(downloads() + QStringLiteral("/App-2.0 (1).dmg")), QByteArray("mine"));
    // The new package goes to the first free name, " (2)", leaving both existing files untouched.
    QCOMPARE(contentOf(downloads() + QStringLiteral("/App-2.0 (2).dmg")), QByteArray("new package"));
}

void UpdateServiceTest::downloadFailures_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("message");

    // A 404 page must not be saved as if it were the package.
    QTest::newRow("404 page is not saved as the package")
        << PeerReply::text("<html>Not Found</html>", 404) << "Failed to download update";
    QTest::newRow("500") << PeerReply::error(500) << "Failed to download update";
    // An empty 200 is a failure too.
    QTest::newRow("empty answer") << PeerReply::json("") << "Failed to download update";
    PeerReply cut = PeerReply::json(QByteArray(50000, 'x'));
    // Cut after 1000 of 50000 bytes; this row has no fixed message and expects the connection-lost
    // text instead.
    cut.cutAfterBytes = 1000;
    QTest::newRow("connection cut") << cut << "";
}

void UpdateServiceTest::downloadFailures()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, message);
    backend->serveFile("/releases/App.dmg", reply);
    const DownloadOutcome outcome = download(backend->baseUrl() + QStringLiteral("/releases/App.dmg"));
    QVERIFY(outcome.done);
    QVERIFY(outcome.error);
    if (!message.isEmpty())
        QCOMPARE(outcome.error->description(), message);
    else
        QCOMPARE(outcome.error->description(), QStringLiteral("The network connection was lost."));
    QCOMPARE(filesIn(downloads()), QStringList());  // nothing saved, no partial file left behind
    // The downloads folder itself remains after a failure.
    QVERIFY(QDir(downloads()).exists());
    // Nothing is opened after a failed download.
    QVERIFY(env->platform().workspace->openedURLs.isEmpty());
}

void UpdateServiceTest::downloadRefusesUnsafeAddresses_data()
{
    QTest::addColumn<QString>("url");
    // Plain http is refused away from the backend, and the next row refuses the backend's own host
    // on another port.
    QTest::newRow("plain http elsewhere") << "http://example.com/App.dmg";
    QTest::newRow("another port of the backend's host") << "http://127.0.0.1:9/App.dmg";
    QTest::newRow("a file address") << "file:///etc/passwd";
    QTest::newRow("not an address") << "not a url";
    QTest::newRow("empty") << "";
}

void UpdateServiceTest::downloadRefusesUnsafeAddresses()
{
    QFETCH(QString, url);
    bool called = false;
    // The refusal is synchronous, so called is already true when downloadUpdate returns, and no
    // request reaches the backend.
    UpdateService::shared().downloadUpdate(url, [&](const std::optional<Error>& error) {
        called = true;
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Invalid update URL"));
    });
    QVERIFY(called);
    QVERIFY(backend->peer().requests().isEmpty());
}

void UpdateServiceTest::upToDateAlert()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.5"));
    // The alert text names the version set just above.
    UpdateService::shared().presentUpToDate();
    QTRY_VERIFY_WITH_TIMEOUT(visibleAlert(), networkWait);
    QMessageBox* box = visibleAlert();
    QCOMPARE(box->text(), QStringLiteral("You're Up to Date"));
    QCOMPARE(box->informativeText(), QStringLiteral("tevu 3.4.5 is the latest version."));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(buttonTexts(box), QStringList({"OK"}));
    QVERIFY(box->isModal());
}

void UpdateServiceTest::updateAvailableAlert_data()
{
    QTest::addColumn<std::optional<QString>>("notes");
    QTest::addColumn<QString>("text");

    // Trailing blank lines of the notes are trimmed and the notes follow the version sentence
    // after one blank line; without notes the sentence stands alone.
    QTest::newRow("with release notes") << std::optional<QString>(QStringLiteral("- Faster\n- Fixes\n\n"))
                                        << "A new version (2.0.0) is available. You are currently on version 1.0.0.\n\n- Faster\n- Fixes";
    QTest::newRow("without release notes") << std::optional<QString>()
                                           << "A new version (2.0.0) is available. You are currently on version 1.0.0.";
}

void UpdateServiceTest::updateAvailableAlert()
{
    QFETCH(std::optional<QString>, notes);
    QFETCH(QString, text);
    // The current version shown is 1.0.0 because init cleared the application version.
    UpdateService::shared().presentUpdateAvailable({QStringLiteral("2.0.0"), QStringLiteral("https://example.com/a.dmg"), notes});
    QVERIFY(!visibleAlert());  // shown from the event loop, not inside the call
    QTRY_VERIFY_WITH_TIMEOUT(visibleAlert(), networkWait);
    QMessageBox* box = visibleAlert();
    QCOMPARE(box->text(), QStringLiteral("Update Available"));
    QCOMPARE(box->informativeText(), text);
    QCOMPARE(buttonTexts(box), QStringList({"Download Update", "Later"}));
    // Later closes the alert without any download request.
    click(box, QStringLiteral("Later"));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleAlert(), networkWait);
    QVERIFY(backend->peer().requests().isEmpty());
}

void UpdateServiceTest::downloadFromTheAlert()
{
    // The stalled reply keeps the download in flight so the progress alert can be inspected.
    PeerReply slow = PeerReply::json("package");
    slow.stall = true;
    backend->serveFile("/tevu-2.0.dmg", slow);
    UpdateService::shared().presentUpdateAvailable({QStringLiteral("2.0"), backend->baseUrl() + QStringLiteral("/tevu-2.0.dmg"), std::nullopt});
    QTRY_VERIFY_WITH_TIMEOUT(visibleAlert(), networkWait);
    click(visibleAlert(), QStringLiteral("Download Update"));

    // Once the fake holds the request, the visible alert is the progress one, with Cancel as its
    // only button.
    QTRY_COMPARE_WITH_TIMEOUT(backend->peer().stalledCount(), 1, networkWait);
    QMessageBox* progress = visibleAlert();
    QVERIFY(progress);
    QCOMPARE(progress->text(), QStringLiteral("Downloading Update..."));
    QCOMPARE(progress->informativeText(), QStringLiteral("Please wait while the update is being downloaded."));
    QCOMPARE(buttonTexts(progress), QStringList({"Cancel"}));

    // Releasing the reply finishes the download, and the progress alert gives way to Download
    // Complete.
    backend->peer().releaseStalled();
    QTRY_VERIFY_WITH_TIMEOUT(visibleAlert() && visibleAlert()->text() == QLatin1String("Download Complete"), networkWait);
    QCOMPARE(visibleAlert()->informativeText(),
             QStringLiteral("The update has been downloaded and opened. Please drag tevu to your Applications folder to complete the update."));
    QCOMPARE(visibleAlert()->icon(), QMessageBox::Information);
    QCOMPARE(contentOf(downloads() + QStringLiteral("/tevu-2.0.dmg")), QByteArray("package"));
    QCOMPARE(env->platform().workspace->openedURLs.size(), 1);
}

void UpdateServiceTest::cancelledProgressStillShowsTheResult()
{
    // A stalled 503, so Cancel can be clicked while the request is still open.
    PeerReply slow = PeerReply::error(503, "busy");
    slow.stall = true;
    backend->serveFile("/tevu-2.0.dmg", slow);
    UpdateService::shared().downloadUpdateWithAlerts(backend->baseUrl() + QStringLiteral("/tevu-2.0.dmg"));
    QTRY_COMPARE_WITH_TIMEOUT(backend->peer().stalledCount(), 1, networkWait);
    // Cancel closes the progress alert but not the download: once released, the 503 still produces
    // the failure alert.
    click(visibleAlert(), QStringLiteral("Cancel"));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleAlert(), networkWait);

    backend->peer().releaseStalled();
    QTRY_VERIFY_WITH_TIMEOUT(visibleAlert(), networkWait);
    QCOMPARE(visibleAlert()->text(), QStringLiteral("Download Failed"));
    // The failure alert prefixes the error's own description with "Failed to download update: ",
    // hence the doubled phrase.
    QCOMPARE(visibleAlert()->informativeText(), QStringLiteral("Failed to download update: Failed to download update"));
    QCOMPARE(visibleAlert()->icon(), QMessageBox::Critical);
    QCOMPARE(buttonTexts(visibleAlert()), QStringList({"OK"}));
}

TEVU_TEST(UpdateServiceTest)
#include "UpdateServiceTest.moc"
