/*
 * Drives VideoDownloader through a DownloadFixture that provides a release server, fake child
 * processes, preferences, a clock and a record of activity notifications. With these it checks
 * installs, daily updates, the tool's search, and downloads from start to end. Each slot builds
 * its own fixture and starts an operation. It then either lets the fake child print and exit at
 * once through children.onStart, or reaches the child with f.child() and scripts it step by step,
 * waiting with settle() for asynchronous completions. The recorders below wrap each result in an
 * outer optional, so "not called yet" differs from "called with no failure". Disk-level checks use
 * real files in the staging folder and, where mounting is allowed, a SmallDisk.
 */
#include "DownloadFixture.h"
#include "SmallDisk.h"

#include "download/StagingFolder.h"
#include "download/VideoDownloader.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

using Failure = VideoDownloader::Failure;
using Progress = VideoDownloader::Progress;
using Quality = VideoDownloader::Quality;

// These declarations let the data tables carry preference values and scripted server replies as
// QTest columns.
Q_DECLARE_METATYPE(tevu::PreferenceValue)
Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {

// What a caller of download() observes.
struct DownloadRecorder {
    // Each progress update, in the order received.
    QList<Progress> updates;
    // The outer optional stays empty until the completion is called. The inner one holds the
    // failure, and nullopt means success.
    std::optional<std::optional<Failure>> result;

    // The callbacks capture this, so the recorder must outlive any download that uses them.
    VideoDownloader::ProgressCallback progress()
    {
        return [this](const Progress& update) { updates << update; };
    }
    VideoDownloader::DownloadCompletion completion()
    {
        return [this](const std::optional<Failure>& failure) { result = failure; };
    }
    bool finished() const { return result.has_value(); }
};

// Returns true only if the file opened and every byte was written. Truncate replaces any older
// content.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Writes to the file until its disk takes no more, as a program does whose last writes find the disk full.
bool fillUp(const QString& path)
{
    // Uses raw POSIX calls so that errno after the last write tells why writing stopped.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'm');
    ssize_t written = 0;
    // Writes 4 KiB blocks until a write returns 0 or fails. A write interrupted by a signal
    // (EINTR) is tried again.
    do {
        written = ::write(fd, block.constData(), size_t(block.size()));
    } while (written > 0 || (written < 0 && errno == EINTR));
    // errno is read before close(), so close cannot overwrite it. Only a stop caused by ENOSPC
    // counts as a full disk.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

// A folder's entries, hidden ones included, as "name=content" (folders as "name/"), in code point order.
QStringList contents(const QString& folder)
{
    QStringList entries;
    // Hidden entries are listed too, so a staging folder left behind would show in the
    // comparisons.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        // An unreadable file is listed with empty content rather than left out.
        entries << (entry.isDir() ? entry.fileName() + u'/'
                                  : entry.fileName() + u'=' + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString()));
    }
    entries.sort();
    return entries;
}

// The outcome of an install or update.
struct InstallRecorder {
    // The outer optional stays empty until the completion is called, and the inner one is the
    // error, nullopt for success.
    std::optional<std::optional<Error>> result;
    VideoDownloader::Completion completion()
    {
        return [this](const std::optional<Error>& error) { result = error; };
    }
};

}  // namespace

// The tool's management (installs that check the published checksum, the daily update, the search path,
// ffmpeg) and its runs (the download's progress, activity notifications, the one retry, cancel).
class VideoDownloaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as one test, and a slot with a `_data` partner once for each of
    // its rows.
    void ensureReadyUpdatesAtMostOnceADay_data();
    void ensureReadyUpdatesAtMostOnceADay();
    void theSystemsToolIsNeverUpdated();
    void installChecksTheRelease_data();
    void installChecksTheRelease();
    void updateFetchesOnlyADifferentFile();
    void findsTheToolAndFfmpeg();
    void childrenGetAPathOfTheUsualFolders();
    void runToolHandsOverLinesThenTheExit();
    void aToolThatCannotStartSaysWhy();
    void downloadReportsProgressAndActivity();
    void immediateFailuresPostNothing_data();
    void immediateFailuresPostNothing();
    void anOutdatedExtractorIsUpdatedAndRetriedOnce();
    void aFailureWithoutErrorLineIsADownloadFailed();
    void cancelEndsTheDownload_data();
    void cancelEndsTheDownload();
    void cancelWhileUpdatingForTheRetryStopsTheRetry();
    void cancelWithNothingRunningDoesNothing();
    void aRunLeavesOnlyAFinishedFile_data();
    void aRunLeavesOnlyAFinishedFile();
    void aFolderThatTakesNoFilesFailsTheDownload();
    void aDiskFullAtTheEndFailsARunThatEndsWell_data();
    void aDiskFullAtTheEndFailsARunThatEndsWell();
    void numberedNames_data();
    void numberedNames();
    void oneInstallAtATime_data();
    void oneInstallAtATime();
    void stopAndCleanUpEndsEveryRunAndLeavesNothing();
    void metadataLookup_data();
    void metadataLookup();
    void versionIsTheLastLine();
};

void VideoDownloaderTest::ensureReadyUpdatesAtMostOnceADay_data()
{
    QTest::addColumn<PreferenceValue>("lastCheck");
    QTest::addColumn<bool>("updates");
    // The rows place the last check relative to this moment. The check exactly 86400 s ago expects
    // no update and the one 86401 s ago expects one, so only a check more than a day old is due.
    const QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    QTest::newRow("exactly a day ago") << PreferenceValue(now.addSecs(-86400)) << false;
    QTest::newRow("a day and a second ago") << PreferenceValue(now.addSecs(-86401)) << true;
    // A missing value, or text where a date belongs, counts as due.
    QTest::newRow("never checked") << PreferenceValue() << true;
    QTest::newRow("a text where the date belongs") << PreferenceValue(QStringLiteral("yesterday")) << true;
    // A check stored in the future is not due, so a clock set back does not start an update.
    QTest::newRow("in the future (the clock was set back)") << PreferenceValue(now.addDays(3)) << false;
}

void VideoDownloaderTest::ensureReadyUpdatesAtMostOnceADay()
{
    QFETCH(PreferenceValue, lastCheck);
    QFETCH(bool, updates);
    DownloadFixture f;
    QVERIFY(f.installOwnTool("old"));
    f.publish("new");
    // A monostate stands for "never checked", and the key is then left unset rather than stored.
    if (!std::holds_alternative<std::monostate>(lastCheck))
        f.environment.preferences().set(VideoDownloader::lastUpdateCheckKey, lastCheck);
    bool ready = false;
    f.downloader->ensureReady([&] { ready = true; });
    QVERIFY(f.settle([&] { return ready; }));
    // When the update is due, exactly one list request is made and the published file replaces the
    // tool. Otherwise no request is made at all.
    QCOMPARE(f.listRequests(), updates ? 1 : 0);
    QCOMPARE(f.ownTool(), updates ? QByteArray("new") : QByteArray("old"));
    // After an update, the stored check date equals the fixture clock's wall time.
    if (updates) {
        QCOMPARE(f.environment.preferences().dateValue(VideoDownloader::lastUpdateCheckKey),
                 f.environment.clock().wallClock());
    }
}

void VideoDownloaderTest::theSystemsToolIsNeverUpdated()
{
    DownloadFixture f;
    QVERIFY(f.installSystemProgram(QStringLiteral("yt-dlp")));
    f.publish("new");
    // A program found in the system folders is used as it is, and it is the tool's path.
    QVERIFY(f.downloader->isInstalled());
    QVERIFY(f.downloader->usesSystemTool());
    QCOMPARE(f.downloader->toolPath(), f.system.filePath(QStringLiteral("yt-dlp")));
    bool ready = false;
    f.downloader->ensureReady([&] { ready = true; });
    QVERIFY(ready);  // at once: nothing is due for the distribution's program
    QCOMPARE(f.listRequests(), 0);
}

void VideoDownloaderTest::installChecksTheRelease_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<PeerReply>("fileReply");
    QTest::addColumn<PeerReply>("listReply");
    QTest::addColumn<bool>("installed");
    const QByteArray release = "#!/usr/bin/env python3\nrelease 東京 🎬\n";
    // The checksum list in its usual form: the hex digest, two blanks, then the name.
    const QByteArray listed = DownloadFixture::sha256(release) + "  yt-dlp\n";
    QTest::newRow("the published file") << release << PeerReply::text(release) << PeerReply::text(listed) << true;
    // The file served is not the one the list's hash was made for.
    QTest::newRow("a file whose checksum does not match")
        << release << PeerReply::text("#!/bin/sh\nrm -rf ~\n") << PeerReply::text(listed) << false;
    // The list holds only the line for "yt-dlp.exe", so there is no hash for this file and no
    // install.
    QTest::newRow("a list without the file's line")
        << release << PeerReply::text(release) << PeerReply::text(DownloadFixture::sha256(release) + "  yt-dlp.exe\n") << false;
    // Without a checksum list, nothing is installed.
    QTest::newRow("no checksum list") << release << PeerReply::text(release) << PeerReply::error(404, "Not Found") << false;
    // The error page's body does hash to the listed value, so the install must refuse because of
    // the HTTP status, not only because of the checksum.
    QTest::newRow("an error page for the file, listed as such")
        << release << PeerReply::error(500, "oops")
        << PeerReply::text(DownloadFixture::sha256("oops") + "  yt-dlp\n") << false;
    // A relative Location stays on the release server's origin and is followed.
    PeerReply sameOrigin = PeerReply::text("moved", 302);
    sameOrigin.headers = {{"Location", "/mirror/yt-dlp"}};
    QTest::newRow("redirected within the release's origin") << release << sameOrigin << PeerReply::text(listed) << true;
    PeerReply elsewhere = PeerReply::text("moved", 302);
    // The same server under another name: another origin, reachable, serving the right file.
    elsewhere.headers = {{"Location", "http://localhost:{port}/mirror/yt-dlp"}};
    // Plain http to another origin is refused, even though the content found there would match.
    QTest::newRow("redirected to plain http elsewhere") << release << elsewhere << PeerReply::text(listed) << false;
    // The stream is cut after 12 bytes, so a short file arrives, and it must not be installed.
    QTest::newRow("a file cut in the middle") << release << [&] {
        PeerReply cut = PeerReply::stream({release.left(10), release.mid(10)}, "application/octet-stream");
        cut.cutAfterBytes = 12;
        return cut;
    }() << PeerReply::text(listed) << false;
}

void VideoDownloaderTest::installChecksTheRelease()
{
    QFETCH(QByteArray, served);
    QFETCH(PeerReply, fileReply);
    QFETCH(PeerReply, listReply);
    QFETCH(bool, installed);
    DownloadFixture f;
    QVERIFY(f.installOwnTool("the old tool"));
    // The {port} placeholder is replaced by the release server's real port, which is known only
    // once the fixture runs.
    for (auto& [name, value] : fileReply.headers)
        value.replace("{port}", QByteArray::number(f.releases.port()));
    f.releases.route("GET", DownloadFixture::releasePath + "/yt-dlp", fileReply);
    f.releases.route("GET", "/mirror/yt-dlp", PeerReply::text(served));
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", listReply);
    InstallRecorder install;
    f.downloader->installTool(install.completion());
    QVERIFY(f.settle([&] { return install.result.has_value(); }));

    // A successful install leaves no error, holds exactly the served bytes, and stores the check
    // date.
    if (installed) {
        QVERIFY(!install.result->has_value());
        QCOMPARE(f.ownTool(), served);
        // 0755 (the owner's bits, the group's and the others'; Qt's "user" bits mirror the owner's here).
        QCOMPARE(QFileInfo(f.downloader->ownToolPath()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::Permissions(0x7055));
        QVERIFY(f.environment.preferences().dateValue(VideoDownloader::lastUpdateCheckKey));
    } else {
        // value_or(Error()) turns a missing error into an empty description, so the comparison
        // fails instead of dereferencing nothing.
        QCOMPARE(install.result->value_or(Error()).description(), QStringLiteral("Could not download yt-dlp."));
        QCOMPARE(f.ownTool(), QByteArray("the old tool"));
        // A failed install stores no check date, and the old tool stays in place.
        QVERIFY(!f.environment.preferences().contains(VideoDownloader::lastUpdateCheckKey));
    }
    // Nothing is left behind in the tool's folder but the tool.
    const auto files = [&] { return QDir(f.downloader->binDirectory).entryList(QDir::Files | QDir::Hidden); };
    // Waits until only the tool itself is left, because leftover files may go after the
    // completion. The message lists what was found.
    QVERIFY2(f.settle([&] { return files() == QStringList{"yt-dlp"}; }), qPrintable(files().join(", ")));
}

void VideoDownloaderTest::updateFetchesOnlyADifferentFile()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool("current"));
    f.publish("current");
    // The published file is the same as the one installed: no file is fetched, the result is
    // success, and the check date is still recorded.
    InstallRecorder same;
    f.downloader->installOrUpdate(same.completion());
    QVERIFY(f.settle([&] { return same.result.has_value(); }));
    QVERIFY(!same.result->has_value());
    QCOMPARE(f.fileRequests(), 0);
    QVERIFY(f.environment.preferences().dateValue(VideoDownloader::lastUpdateCheckKey));

    // A different published file leads to exactly one file fetch, and that file replaces the tool.
    f.publish("newer");
    InstallRecorder newer;
    f.downloader->installOrUpdate(newer.completion());
    QVERIFY(f.settle([&] { return newer.result.has_value(); }));
    QVERIFY(!newer.result->has_value());
    QCOMPARE(f.fileRequests(), 1);
    QCOMPARE(f.ownTool(), QByteArray("newer"));
}

void VideoDownloaderTest::findsTheToolAndFfmpeg()
{
    DownloadFixture f;
    QTemporaryDir later;
    // Folders are searched in the order of this list, the system folder first.
    f.downloader->toolFolders = {f.system.path(), later.path()};
    QVERIFY(!f.downloader->isInstalled());
    // With nothing installed, there is no tool and no ffmpeg.
    QCOMPARE(f.downloader->ffmpegPath(), std::nullopt);

    // ffmpeg in two folders: the earlier one; in the tool's own folder: that one, before all others.
    QVERIFY(DownloadFixture::writeExecutable(later.filePath(QStringLiteral("ffmpeg"))));
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    // ffmpegPath gives the folder that holds ffmpeg, not the file, and the earlier folder in the
    // list wins.
    QCOMPARE(f.downloader->ffmpegPath(), f.system.path());
    QVERIFY(DownloadFixture::writeExecutable(f.downloader->binDirectory + QStringLiteral("/ffmpeg")));
    // A copy in the tool's own folder wins over every folder in the list.
    QCOMPARE(f.downloader->ffmpegPath(), f.downloader->binDirectory);

    // A file without the executable bit is not a program.
    QFile plain(later.filePath(QStringLiteral("yt-dlp")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The empty file in a listed folder is not found as the tool.
    QVERIFY(!f.downloader->isInstalled());

    // A system tool is used while there is no tool of its own. Once the own copy is installed, it
    // takes over.
    QVERIFY(f.installSystemProgram(QStringLiteral("yt-dlp")));
    QVERIFY(f.downloader->usesSystemTool());
    QVERIFY(f.installOwnTool());
    QCOMPARE(f.downloader->toolPath(), f.downloader->ownToolPath());
    QVERIFY(!f.downloader->usesSystemTool());
}

void VideoDownloaderTest::childrenGetAPathOfTheUsualFolders()
{
    DownloadFixture f;
    f.downloader->toolFolders = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    // The inherited path holds empty elements: a "::" in the middle and a trailing ":".
    f.downloader->inheritedPath = QStringLiteral("/opt/x/bin::/snap/bin:");
    const QMap<QString, QString> environment = f.downloader->processEnvironment();
    // Empty elements would search the working folder (the download folder): there are none.
    QCOMPARE(environment.value(QStringLiteral("PATH")),
             f.downloader->binDirectory + QStringLiteral(":/usr/local/bin:/usr/bin:/opt/x/bin:/snap/bin"));
    // HOME is passed through unchanged.
    QCOMPARE(environment.value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
}

void VideoDownloaderTest::runToolHandsOverLinesThenTheExit()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    QStringList events;
    ChildProcess* child = f.downloader->runTool(
        {QStringLiteral("--flag")}, f.system.path(), [&](const QString& line) { events << line; },
        [&](int status, bool killed) { events << QStringLiteral("exit %1 %2").arg(status).arg(killed); });
    // runningProcess points at the child until its exit is handed over. The check at the end shows
    // that it is cleared.
    QCOMPARE(f.downloader->runningProcess.data(), child);
    auto* fake = f.child(QStringLiteral("--flag"));
    QVERIFY(fake);
    QCOMPARE(fake->launch.program, f.downloader->ownToolPath());
    QCOMPARE(fake->launch.workingDirectory, f.system.path());
    // The first print ends partway through a three-byte UTF-8 character, and the second print
    // starts with its last byte. The rest after the final break must therefore decode as whole
    // text.
    fake->print(QStringLiteral("a\rb\n  ").toUtf8() + QByteArray("\xe6\x9d"));
    fake->print(QByteArray("\xb1 last"));
    fake->exit(3);
    // The lines come first, then the exit as status 3 with killed false. The rest after the last
    // break keeps its leading blanks and holds the joined character.
    QCOMPARE(events, (QStringList{"a", "b", QStringLiteral("  東 last"), "exit 3 0"}));
    QVERIFY(!f.downloader->runningProcess);
}

void VideoDownloaderTest::aToolThatCannotStartSaysWhy()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    // Every child fails to start, with this error text.
    f.children.onStart = [](FakeChildProcess& c) { c.failToStart(QStringLiteral("Exec format error")); };
    std::optional<QString> version;
    bool answered = false;
    f.downloader->fetchVersion([&](const std::optional<QString>& v) {
        version = v;
        answered = true;
    });
    QVERIFY(f.settle([&] { return answered; }));
    // A failed start comes back as "ERROR: " followed by the reason, not as nullopt.
    QCOMPARE(version, QStringLiteral("ERROR: Exec format error"));
}

void VideoDownloaderTest::downloadReportsProgressAndActivity()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    const QString folder = f.environment.root() + QStringLiteral("/Vidéos");
    QVERIFY(QDir().mkpath(folder));
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v/1");
    f.downloader->download(link, Quality::p720, folder, recorder.progress(), recorder.completion());
    QVERIFY(f.settle([&] { return f.child(link) != nullptr; }));
    FakeChildProcess& run = *f.child(link);
    // The download runs with the fixture's system folder as the ffmpeg location.
    QCOMPARE(run.launch.arguments, VideoDownloader::downloadArguments(link, Quality::p720, f.system.path()));
    // The tool works in a hidden folder of its own inside the destination.
    QCOMPARE(QFileInfo(run.launch.workingDirectory).absolutePath(), folder);
    // The staging folder's name starts with StagingFolder::namePrefix.
    QVERIFY(QFileInfo(run.launch.workingDirectory).fileName().startsWith(StagingFolder::namePrefix));

    // Lines of output that parseOutputLine recognises, a title in several scripts included.
    run.print("[generic] Extracting URL: https://example.com/v/1\n[download] Destination: Ünï 東京 🎬.mp4\n");
    run.print("PROGRESS\t 50.0%\t1.00MiB/s\t00:01\nPROGRESS\t100.0%\tNA\tNA\n[Merger] Merging formats\n");
    run.exit(0);
    QVERIFY(recorder.finished());
    QVERIFY(!recorder.result->has_value());
    // Five updates: the lookup, the destination at fraction 0, 50%, 100%, and the merge.
    QCOMPARE(recorder.updates.size(), 5);
    QCOMPARE(recorder.updates.at(1), (Progress{0.0, QStringLiteral("Saving Ünï 東京 🎬.mp4")}));
    QCOMPARE(recorder.updates.at(2).status, QStringLiteral("50.0% · 1.00MiB/s · 00:01 left"));

    // One notification per update, the fraction when there is one, then the end.
    QCOMPARE(f.activity.size(), 6);
    // Notifications without a fraction carry empty info: the lookup first and the merge fifth. The
    // fourth carries fraction 1.0, and the sixth, the end, carries success true.
    QCOMPARE(f.activity.at(0).userInfo, QVariantMap());
    QCOMPARE(f.activity.at(1).userInfo, (QVariantMap{{"fraction", 0.0}}));
    QCOMPARE(f.activity.at(2).userInfo, (QVariantMap{{"fraction", 0.5}}));
    QCOMPARE(f.activity.at(4).userInfo, QVariantMap());
    QCOMPARE(f.activity.at(5).userInfo, (QVariantMap{{"success", true}}));
}

void VideoDownloaderTest::immediateFailuresPostNothing_data()
{
    QTest::addColumn<bool>("tool");
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<Quality>("quality");
    QTest::addColumn<int>("kind");
    QTest::newRow("no tool") << false << true << Quality::best << int(Failure::Kind::notInstalled);
    QTest::newRow("MP3 without ffmpeg") << true << false << Quality::audioMP3 << int(Failure::Kind::ffmpegRequired);
}

void VideoDownloaderTest::immediateFailuresPostNothing()
{
    QFETCH(bool, tool);
    QFETCH(bool, ffmpeg);
    QFETCH(Quality, quality);
    QFETCH(int, kind);
    DownloadFixture f;
    if (tool)
        QVERIFY(f.installOwnTool());
    if (ffmpeg)
        QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    DownloadRecorder recorder;
    f.downloader->download(QStringLiteral("https://example.com/v"), quality, f.system.path(), recorder.progress(),
                           recorder.completion());
    // Both failures are found before any child starts, so the completion runs before download()
    // returns.
    QVERIFY(recorder.finished());  // at once
    QCOMPARE(int(recorder.result->value().kind), kind);
    // Failing before a run posts no notification and launches no child.
    QVERIFY(f.activity.isEmpty());
    QVERIFY(f.children.launches().isEmpty());
}

void VideoDownloaderTest::anOutdatedExtractorIsUpdatedAndRetriedOnce()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool("old"));
    f.publish("new");
    const QByteArray forbidden = "ERROR: unable to download video data: HTTP Error 403: Forbidden\n";
    // Every run, the first and the retry alike, prints a destination and a 403 and then exits 1.
    f.children.onStart = [forbidden](FakeChildProcess& c) {
        c.print("[download] Destination: a.mp4\n" + forbidden);
        c.exit(1);
    };
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v");
    f.downloader->download(link, Quality::best, f.system.path(), recorder.progress(), recorder.completion());
    QVERIFY(f.settle([&] { return recorder.finished(); }));

    // Exactly two launches carry the link: the first run and its one retry.
    QCOMPARE(f.launchesWith(link), 2);
    QCOMPARE(f.ownTool(), QByteArray("new"));  // updated between the two runs
    // The retry is announced with retryingStatus and no fraction.
    QVERIFY(recorder.updates.contains(Progress{std::nullopt, VideoDownloader::retryingStatus}));
    // The retried run failed the same way: no third run, and its line is the message.
    QCOMPARE(recorder.result->value(),
             Failure::tool(QStringLiteral("unable to download video data: HTTP Error 403: Forbidden")));
    QCOMPARE(f.activity.last().userInfo, (QVariantMap{{"success", false}}));
    // Across both runs, exactly one notification marks the end, and it reports failure.
    int ends = 0;
    for (const Notification& n : f.activity)
        ends += n.userInfo.contains(QStringLiteral("success")) ? 1 : 0;
    QCOMPARE(ends, 1);
}

void VideoDownloaderTest::aFailureWithoutErrorLineIsADownloadFailed()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    f.children.onStart = [](FakeChildProcess& c) {
        c.print("[info] something\n");
        c.exit(2);
    };
    DownloadRecorder recorder;
    f.downloader->download(QStringLiteral("https://example.com/v"), Quality::best, f.system.path(), recorder.progress(),
                           recorder.completion());
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    // A nonzero exit with no ERROR line gives "Download failed.", which is not a sign for a retry,
    // so only one launch is made.
    QCOMPARE(recorder.result->value(), Failure::tool(QStringLiteral("Download failed.")));
    QCOMPARE(f.launchesWith(QStringLiteral("https://example.com/v")), 1);
}

void VideoDownloaderTest::cancelEndsTheDownload_data()
{
    QTest::addColumn<bool>("endsOnSignal");
    QTest::newRow("the tool dies of the signal") << true;
    QTest::newRow("the tool handles the signal and exits 1") << false;
}

void VideoDownloaderTest::cancelEndsTheDownload()
{
    QFETCH(bool, endsOnSignal);
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v");
    f.downloader->download(link, Quality::best, f.system.path(), recorder.progress(), recorder.completion());
    QVERIFY(f.settle([&] { return f.child(link) != nullptr; }));
    FakeChildProcess& run = *f.child(link);
    // endsOnTerminate decides whether the fake ends on the terminate request or keeps running
    // until the test makes it exit.
    run.endsOnTerminate = endsOnSignal;
    // A lookup started after the download does not take the cancel away from it.
    f.downloader->runTool({QStringLiteral("--skip-download")}, {}, [](const QString&) {}, [](int, bool) {});
    f.downloader->cancel();
    // Exactly one terminate request goes to the download and none to the lookup.
    QCOMPARE(run.terminateRequests, 1);
    QCOMPARE(f.child(QStringLiteral("--skip-download"))->terminateRequests, 0);
    // A tool that handles the signal exits 1 by itself, and the result must still be a cancel, not
    // a tool failure.
    if (!endsOnSignal)
        run.exit(1);
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    QCOMPARE(recorder.result->value().kind, Failure::Kind::cancelled);
    QCOMPARE(recorder.result->value().description(), QStringLiteral("Download cancelled."));
    // A cancelled download ends with a failure notification.
    QCOMPARE(f.activity.last().userInfo, (QVariantMap{{"success", false}}));
}

void VideoDownloaderTest::cancelWhileUpdatingForTheRetryStopsTheRetry()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool("old"));
    f.publish("new");
    // A failed signature extraction asks for an update and a retry, so the first run's end starts
    // an update.
    f.children.onStart = [](FakeChildProcess& c) {
        c.print("ERROR: Signature extraction failed\n");
        c.exit(1);
    };
    DownloadRecorder recorder;
    f.downloader->download(QStringLiteral("https://example.com/v"), Quality::best, f.system.path(), recorder.progress(),
                           recorder.completion());
    // Cancels after the first update has arrived. The cancel must keep the retry from launching,
    // so one launch is counted in all.
    QVERIFY(f.settle([&] { return !recorder.updates.isEmpty(); }));
    f.downloader->cancel();
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    QCOMPARE(recorder.result->value().kind, Failure::Kind::cancelled);
    QCOMPARE(f.launchesWith(QStringLiteral("https://example.com/v")), 1);
}

void VideoDownloaderTest::cancelWithNothingRunningDoesNothing()
{
    DownloadFixture f;
    // cancel() with nothing running starts nothing and posts nothing.
    f.downloader->cancel();
    QVERIFY(f.children.launched.isEmpty());
    QVERIFY(f.activity.isEmpty());
}

void VideoDownloaderTest::aRunLeavesOnlyAFinishedFile_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("before");  // the destination's files before the run (name=content)
    QTest::addColumn<QStringList>("after");
    const QString notes = QStringLiteral("notes 東京 🎬.txt=mine");
    // Success adds the converted file next to the user's own files.
    QTest::newRow("finished") << "finished" << QStringList{notes} << QStringList{notes, "Ünï 東京.mp3=the whole song"};
    // The name and its "(1)" form are both taken, so the finished file gets "(2)", and neither
    // older file is touched.
    QTest::newRow("finished where a file of that name is")
        << "finished" << QStringList{"Ünï 東京 (1).mp3=older", "Ünï 東京.mp3=cut at 105 s"}
        << QStringList{"Ünï 東京 (1).mp3=older", "Ünï 東京 (2).mp3=the whole song", "Ünï 東京.mp3=cut at 105 s"};
    // A failed or cancelled run leaves the folder exactly as it was. Because contents lists hidden
    // entries, this also shows that the staging folder is gone.
    QTest::newRow("failed") << "failed" << QStringList{notes} << QStringList{notes};
    QTest::newRow("cancelled while downloading") << "cancelled while downloading" << QStringList{notes} << QStringList{notes};
    QTest::newRow("cancelled while converting (the tool exits 1 on the signal)")
        << "cancelled while converting" << QStringList{notes} << QStringList{notes};
    // The user's file with the same name survives a cancel unchanged.
    QTest::newRow("cancelled where a file of that name is")
        << "cancelled while converting" << QStringList{"Ünï 東京.mp3=the user's"} << QStringList{"Ünï 東京.mp3=the user's"};
}

void VideoDownloaderTest::aRunLeavesOnlyAFinishedFile()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    const QString folder = f.environment.root() + QStringLiteral("/Musique");
    QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : before)
        QVERIFY(writeFile(QDir(folder).filePath(entry.section(u'=', 0, 0)), entry.section(u'=', 1).toUtf8()));
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v/1");
    f.downloader->download(link, Quality::audioMP3, folder, recorder.progress(), recorder.completion());
    QVERIFY(f.settle([&] { return f.child(link) != nullptr; }));
    FakeChildProcess& run = *f.child(link);

    // The tool writes as yt-dlp does: the partial download, the whole one, then the conversion.
    QDir work(run.launch.workingDirectory);
    // The partial download, written into the staging folder.
    QVERIFY(writeFile(work.filePath(QStringLiteral("Ünï 東京.m4a.part")), "half"));
    run.print("[download] Destination: Ünï 東京.m4a\n");
    if (ending == QLatin1String("cancelled while downloading")) {
        // Cancelled during the download: the .part file never becomes a finished file.
        f.downloader->cancel();
    } else {
        QVERIFY(work.rename(QStringLiteral("Ünï 東京.m4a.part"), QStringLiteral("Ünï 東京.m4a")));
        QVERIFY(writeFile(work.filePath(QStringLiteral("Ünï 東京.mp3")), "the whole"));
        run.print("[ExtractAudio] Destination: Ünï 東京.mp3\n");
        if (ending == QLatin1String("finished")) {
            // The conversion completes the MP3 and removes its M4A source, as a finished run
            // leaves things.
            QVERIFY(writeFile(work.filePath(QStringLiteral("Ünï 東京.mp3")), "the whole song"));
            QVERIFY(QFile::remove(work.filePath(QStringLiteral("Ünï 東京.m4a"))));
            run.exit(0);
        } else if (ending == QLatin1String("failed")) {
            run.print("ERROR: Postprocessing: audio conversion failed: Invalid data found\n");
            run.exit(1);
        } else {
            // The fake ignores the terminate request and exits 1 by itself.
            run.endsOnTerminate = false;
            f.downloader->cancel();
            run.exit(1);
        }
    }
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    // Only the finished run reports success.
    QCOMPARE(recorder.result->has_value(), ending != QLatin1String("finished"));
    QCOMPARE(contents(folder), after);
}

void VideoDownloaderTest::aFolderThatTakesNoFilesFailsTheDownload()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    // A folder that does not exist.
    const QString gone = f.environment.root() + QStringLiteral("/gone");
    DownloadRecorder recorder;
    f.downloader->download(QStringLiteral("https://example.com/v"), Quality::best, gone, recorder.progress(),
                           recorder.completion());
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    QCOMPARE(recorder.result->value().kind, Failure::Kind::tool);
    // The message starts with "Couldn't save into ", then the folder and ": ". The reason that
    // follows is not fixed, so only this start is compared.
    QVERIFY2(recorder.result->value().message.startsWith(QStringLiteral("Couldn't save into ") + gone + QStringLiteral(": ")),
             qPrintable(recorder.result->value().message));
    // No child is launched, and the missing folder is not created.
    QVERIFY(f.children.launches().isEmpty());
    QVERIFY(!QFileInfo::exists(gone));
}

void VideoDownloaderTest::aDiskFullAtTheEndFailsARunThatEndsWell_data()
{
    QTest::addColumn<bool>("filled");
    // What the ffmpeg runs of the download wrote into their report.
    QTest::addColumn<QByteArray>("report");
    // Whether the source goes after the conversion, as yt-dlp deletes it: the disk has room again.
    QTest::addColumn<bool>("sourceFreed");
    // Why the file was not saved, as the panel says it; empty: saved.
    QTest::addColumn<QString>("cause");
    // The report opens with ffmpeg's command line. It names the input and output files in quotes
    // and must not be taken for a write failure.
    const QByteArray commandLine = "Command line:\nffmpeg -y -loglevel \"repeat+info\" -i \"file:\xc3\x9cn\xc3\xaf.m4a\" "
                                   "-vn -acodec libmp3lame \"file:\xc3\x9cn\xc3\xaf.mp3\"\n";
    // The system's wording for ENOSPC. With no report, the cause comes from the disk itself.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // The disk is filled and there is no report; the source stays, and the cause is the disk's own
    // full error.
    QTest::newRow("the disk filled up as the file ended") << true << QByteArray() << false << full;
    // Debian's ffmpeg 5.1: the end of the file lost, the status 0, then yt-dlp frees the source.
    QTest::newRow("ffmpeg could not write the file's end, and the source went")
        << true
        << commandLine + "Error writing trailer of file:\xc3\x9cn\xc3\xaf \xe6\x9d\xb1\xe4\xba\xac.mp3: No space left on device\n"
                         "Error closing file file:\xc3\x9cn\xc3\xaf \xe6\x9d\xb1\xe4\xba\xac.mp3: No space left on device\n"
        << true << QStringLiteral("No space left on device");
    QTest::newRow("a later ffmpeg's words, over a quota")
        << true << commandLine + "[out#0/mp3 @ 0x5581c2a0] Error writing trailer: Disk quota exceeded\n" << true
        << QStringLiteral("Disk quota exceeded");
    // The report holds only the command line and the disk keeps room, so the file is saved.
    QTest::newRow("room left on a small disk") << false << commandLine << true << QString();
}

// ffmpeg ends with 0 where the disk fills up as it writes the end of the file: what it leaves is cut short,
// and is never reported as downloaded, even once yt-dlp has deleted the source and the disk has room again.
// A small disk with room left takes the file as any other.
void VideoDownloaderTest::aDiskFullAtTheEndFailsARunThatEndsWell()
{
    QFETCH(bool, filled);
    QFETCH(QByteArray, report);
    QFETCH(bool, sourceFreed);
    QFETCH(QString, cause);
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    const QString folder = f.environment.root() + QStringLiteral("/Musique 東京");
    // A 512 KiB disk, so the 192 KiB source plus the MP3 can fill it.
    SmallDisk disk(folder, 512 * 1024);
    // Without the right to mount, the test is skipped and the reason is given.
    if (!disk.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a small disk cannot be mounted here: ") + disk.problem));
    const QString notes = QStringLiteral("notes 🎬.txt=mine");
    QVERIFY(writeFile(QDir(folder).filePath(notes.section(u'=', 0, 0)), notes.section(u'=', 1).toUtf8()));
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v/1");
    f.downloader->download(link, Quality::audioMP3, folder, recorder.progress(), recorder.completion());
    QVERIFY(f.settle([&] { return f.child(link) != nullptr; }));
    FakeChildProcess& run = *f.child(link);

    // The stand-in: the downloaded sound, then its conversion by an "ffmpeg" that reports as ffmpeg does.
    const QDir staging(run.launch.workingDirectory);
    const QString source = staging.filePath(QStringLiteral("Ünï 東京.m4a"));
    // A 192 KiB source in staging. Once fillUp has taken the rest, removing the source frees room
    // again, which is exactly the case under test.
    QVERIFY(writeFile(source, QByteArray(192 * 1024, 's')));
    run.print("[ExtractAudio] Destination: Ünï 東京.mp3\n");
    const QString mp3 = staging.filePath(QStringLiteral("Ünï 東京.mp3"));
    if (filled)
        QVERIFY(fillUp(mp3));
    else
        QVERIFY(writeFile(mp3, "the whole song"));
    // FFREPORT in the child's environment has the form "file=<path>:level=16".
    const QString reportSetting = run.launch.environment.value(QStringLiteral("FFREPORT"));
    QVERIFY2(reportSetting.startsWith(QStringLiteral("file=")) && reportSetting.endsWith(QStringLiteral(":level=16")),
             qPrintable(reportSetting));
    // mid(5) drops "file=", and chopped(9) drops ":level=16", leaving the report's path.
    QFile reportFile(reportSetting.mid(5).chopped(9));
    QVERIFY(reportFile.open(QIODevice::WriteOnly));
    QCOMPARE(reportFile.write(report), report.size());
    reportFile.close();
    // Announces the source's deletion and then deletes it, so the disk has room at the end.
    if (sourceFreed) {
        run.print("Deleting original file Ünï 東京.m4a (pass -k to keep)\n");
        QVERIFY(QFile::remove(source));
    }
    // Status 0: the run itself ends well.
    run.exit(0);
    QVERIFY(f.settle([&] { return recorder.finished(); }));
    if (!cause.isEmpty()) {
        QVERIFY(recorder.result->has_value());
        QCOMPARE(recorder.result->value().kind, Failure::Kind::tool);
        // The message is cannotSave filled with the folder and the cause. The folder holds only
        // the notes, with no cut-short MP3.
        QCOMPARE(recorder.result->value().message, VideoDownloader::cannotSave.arg(folder, cause));
        QCOMPARE(contents(folder), QStringList{notes});
    } else {
        QVERIFY(!recorder.result->has_value());
        // With room left, the converted file lands as in any other run.
        QCOMPARE(contents(folder), (QStringList{notes, "Ünï 東京.mp3=the whole song"}));
    }
}

void VideoDownloaderTest::numberedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("a video") << "clip.mp4" << 1 << "clip (1).mp4";
    // The number goes before the last extension, and dots earlier in the title stay.
    QTest::newRow("dots in the title") << "Tokyo. Night 東京 🎬.mp4" << 2 << "Tokyo. Night 東京 🎬 (2).mp4";
    QTest::newRow("no extension") << "clip" << 3 << "clip (3)";
    // A leading dot is not an extension, so " (1)" is appended at the end.
    QTest::newRow("a hidden file") << ".clip" << 1 << ".clip (1)";
}

void VideoDownloaderTest::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, numbered);
    QCOMPARE(StagingFolder::numberedName(name, number), numbered);
}

void VideoDownloaderTest::oneInstallAtATime_data()
{
    QTest::addColumn<bool>("published");
    QTest::newRow("the install succeeds") << true;
    QTest::newRow("the install fails") << false;
}

void VideoDownloaderTest::oneInstallAtATime()
{
    QFETCH(bool, published);
    DownloadFixture f;
    const QByteArray release = "#!/bin/sh\necho 東京\n";
    if (published)
        f.publish(release);
    // The checksum list is held back, so the other requests arrive while the first install is
    // still in flight.
    PeerReply held = published ? PeerReply::text(DownloadFixture::sha256(release) + "  yt-dlp\n") : PeerReply::error(404, "Not Found");
    held.stall = true;
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", held);
    // A panel installs, another one opens meanwhile, and a download's retry asks for an update.
    InstallRecorder first, second, third;
    f.downloader->installTool(first.completion());
    // Waits until the list request is being held.
    QVERIFY(f.settle([&] { return f.releases.stalledCount() == 1; }));
    // A second install and an update both arrive while the first install is running.
    f.downloader->installTool(second.completion());
    f.downloader->installOrUpdate(third.completion());
    f.releases.releaseStalled();
    QVERIFY(f.settle([&] { return first.result && second.result && third.result; }));
    // One list request serves all three. The file is fetched once, and only when it is published.
    QCOMPARE(f.listRequests(), 1);
    QCOMPARE(f.fileRequests(), published ? 1 : 0);
    QCOMPARE(first.result->has_value(), !published);
    // All three callers get the same result.
    QCOMPARE(*second.result, *first.result);
    QCOMPARE(*third.result, *first.result);
    const auto files = [&] { return QDir(f.downloader->binDirectory).entryList(QDir::Files | QDir::Hidden); };
    // A failed install leaves no file in the tool's folder.
    QCOMPARE(files(), published ? QStringList{"yt-dlp"} : QStringList{});

    // The next install after it is one of its own.
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", PeerReply::error(404, "Not Found"));
    InstallRecorder later;
    f.downloader->installTool(later.completion());
    QVERIFY(f.settle([&] { return later.result.has_value(); }));
    // The later install makes a list request of its own, so the count reaches 2.
    QCOMPARE(f.listRequests(), 2);
}

void VideoDownloaderTest::stopAndCleanUpEndsEveryRunAndLeavesNothing()
{
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    const QString folder = f.environment.root() + QStringLiteral("/Vidéos");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("clip.mp4")), "from before"));
    DownloadRecorder recorder;
    const QString link = QStringLiteral("https://example.com/v");
    f.downloader->download(link, Quality::best, folder, recorder.progress(), recorder.completion());
    // A lookup runs alongside the download, so stopAndCleanUp has two children to end.
    f.downloader->runTool({QStringLiteral("--skip-download")}, {}, [](const QString&) {}, [](int, bool) {});
    QVERIFY(f.settle([&] { return f.child(link) && f.child(QStringLiteral("--skip-download")); }));
    // QPointer becomes null when its child object is deleted, which is how the check below sees
    // that both children are gone.
    QPointer<FakeChildProcess> download = f.child(link);
    QPointer<FakeChildProcess> lookup = f.child(QStringLiteral("--skip-download"));
    // A partial file in the download's staging folder.
    QVERIFY(writeFile(QDir(download->launch.workingDirectory).filePath(QStringLiteral("clip.mp4.part")), "half"));

    f.downloader->stopAndCleanUp();
    // Both children were asked to end and are gone; what the download wrote went with it, the older file
    // stayed; nobody is called back.
    QVERIFY(!download && !lookup);
    QCOMPARE(contents(folder), QStringList{"clip.mp4=from before"});
    // Pending events are run, so a completion queued by the stop would show here.
    QCoreApplication::processEvents();
    QVERIFY(!recorder.finished());
    QVERIFY(!f.downloader->runningProcess);
}

void VideoDownloaderTest::metadataLookup_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<VideoDownloader::Metadata>>("metadata");
    QTest::newRow("title, duration, uploader")
        << QByteArray("Tokyo 東京 🎬\t3:21\tAnn\n") << 0
        << std::optional<VideoDownloader::Metadata>({QStringLiteral("Tokyo 東京 🎬"), "3:21", "Ann"});
    // Only the last line is parsed, and NA becomes empty.
    QTest::newRow("the last line counts") << QByteArray("noise\nClip\tNA\tNA\n") << 0
                                          << std::optional<VideoDownloader::Metadata>({"Clip", "", ""});
    // A failing lookup gives nullopt.
    QTest::newRow("a failing lookup") << QByteArray("ERROR: Unsupported URL: x\n") << 1 << std::optional<VideoDownloader::Metadata>();
    // No output at all also gives nullopt.
    QTest::newRow("no output") << QByteArray() << 0 << std::optional<VideoDownloader::Metadata>();
}

void VideoDownloaderTest::metadataLookup()
{
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(std::optional<VideoDownloader::Metadata>, metadata);
    DownloadFixture f;
    QVERIFY(f.installOwnTool());
    f.children.onStart = [output, status](FakeChildProcess& c) {
        c.print(output);
        c.exit(status);
    };
    std::optional<std::optional<VideoDownloader::Metadata>> result;
    f.downloader->fetchMetadata(QStringLiteral("https://example.com/v"), [&](const auto& m) { result = m; });
    QVERIFY(f.settle([&] { return result.has_value(); }));
    QCOMPARE(*result, metadata);
    // The lookup skips the download and prints title, duration and uploader, separated by tabs,
    // with -O.
    QCOMPARE(f.children.launches().first().arguments,
             (QStringList{"--no-playlist", "--skip-download", "--no-warnings", "-O",
                          "%(title)s\t%(duration_string)s\t%(uploader)s", "https://example.com/v"}));
}

void VideoDownloaderTest::versionIsTheLastLine()
{
    DownloadFixture f;
    std::optional<QString> version = QStringLiteral("unset");
    f.downloader->fetchVersion([&](const std::optional<QString>& v) { version = v; });
    QCOMPARE(version, std::nullopt);  // no tool: at once
    QVERIFY(f.installOwnTool());
    f.answerLookups("Clip\tNA\tNA\n", "2025.01.01\n");
    bool answered = false;
    f.downloader->fetchVersion([&](const std::optional<QString>& v) {
        version = v;
        answered = true;
    });
    QVERIFY(f.settle([&] { return answered; }));
    // The version is taken from the last line of the lookup's output.
    QCOMPARE(version, QStringLiteral("2025.01.01"));
}

TEVU_TEST(VideoDownloaderTest)
#include "VideoDownloaderTest.moc"
