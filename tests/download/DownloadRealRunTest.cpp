#include "SmallDisk.h"

#include "app/StatusMenu.h"
#include "download/DownloadViewModel.h"
#include "download/DownloadWindow.h"
#include "download/ToolRelease.h"
#include "download/VideoDownloader.h"
#include "platform/Platform.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/PosixChildProcess.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/DesktopEnvironment.h"
#include "support/EventLoopWait.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>

using namespace tevu;
using namespace tevu::test;

using Phase = DownloadViewModel::Phase;

Q_DECLARE_METATYPE(tevu::VideoDownloader::Quality)

namespace {

constexpr int toolTimeout = 90000;  // a yt-dlp run from a zip file takes a few seconds on a busy machine

QByteArray sha256(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// The distribution's own program (a user's PATH may put wrappers, such as pyenv's shims, first).
QString systemProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAll();
        return false;
    }
    return true;
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : source.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String("__pycache__"))
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// yt-dlp's release file as its project publishes it for Linux: a Python zip application, here packed from
// the distribution's yt-dlp package.
QByteArray packRelease(const QString& scratch)
{
    const QString package = QStringLiteral("/usr/lib/python3/dist-packages/yt_dlp");
    const QString source = scratch + QStringLiteral("/zipapp");
    if (!copyFolder(package, source + QStringLiteral("/yt_dlp")))
        return {};
    QFile main(source + QStringLiteral("/__main__.py"));
    if (!main.open(QIODevice::WriteOnly) || main.write("import sys\nimport yt_dlp\nsys.exit(yt_dlp.main())\n") < 0)
        return {};
    main.close();
    const QString output = scratch + QStringLiteral("/yt-dlp");
    if (!run(systemProgram(QStringLiteral("python3")), {QStringLiteral("-m"), QStringLiteral("zipapp"), source, QStringLiteral("-p"),
                                         QStringLiteral("/usr/bin/env python3"), QStringLiteral("-c"), QStringLiteral("-o"), output}))
        return {};
    QFile packed(output);
    return packed.open(QIODevice::ReadOnly) ? packed.readAll() : QByteArray();
}

// Two seconds of test picture and tone, as H.264 and AAC in an MP4 that can start playing at once.
QByteArray makeVideo(const QString& scratch)
{
    const QString output = scratch + QStringLiteral("/clip.mp4");
    if (!run(systemProgram(QStringLiteral("ffmpeg")),
             {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=15", "-f", "lavfi",
              "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
              "-c:a", "aac", "-shortest", "-movflags", "+faststart", output}))
        return {};
    QFile video(output);
    return video.open(QIODevice::ReadOnly) ? video.readAll() : QByteArray();
}

// Half an hour of tone as AAC in an M4A: its conversion to MP3 takes ffmpeg seconds, long enough to cancel.
QByteArray makeLongAudio(const QString& scratch)
{
    const QString output = scratch + QStringLiteral("/long.m4a");
    if (!run(systemProgram(QStringLiteral("ffmpeg")),
             {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1800:sample_rate=16000",
              "-c:a", "aac", "-b:a", "24k", output}))
        return {};
    QFile audio(output);
    return audio.open(QIODevice::ReadOnly) ? audio.readAll() : QByteArray();
}

// The seconds of media in a file, as ffprobe reads them; -1 when it cannot.
double mediaSeconds(const QString& path)
{
    QProcess probe;
    probe.start(systemProgram(QStringLiteral("ffprobe")), {"-v", "error", "-show_entries", "format=duration", "-of",
                                                           "default=noprint_wrappers=1:nokey=1", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// The names of the processes of a process group that still run (a zombie has ended), from /proc.
QStringList processesOfGroup(qint64 group)
{
    QStringList names;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and brackets, so read after its last ")".
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            names << QString::fromUtf8(line.mid(open + 1, close - open - 1));
    }
    return names;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The files in a folder and in its folders, hidden ones included, by path.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next();
    return files;
}

// The link's own lookup has ended (an earlier link's title stays shown until then), so that the download
// started next is the run that the downloader names as running.
bool lookedUp(const DownloadViewModel& model, const QString& title)
{
    return !model.fetchingMetadata() && model.metadata() && model.metadata()->title == title;
}

// A folder's entries, hidden ones included, in code point order.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The text of the panel's status line that shows.
QString shownStatus(DownloadWindow& panel)
{
    for (QQuickItem* item : panel.window()->findChildren<QQuickItem*>(QStringLiteral("statusMessage"))) {
        if (item->isVisible())
            return item->property("text").toString();
    }
    return {};
}

// Shows the panel and, once it is ready, starts a download of the link into the folder.
bool startedIn(DownloadWindow& panel, const QString& folder, VideoDownloader::Quality quality, const QString& link)
{
    panel.show();
    DownloadViewModel& model = panel.viewModel();
    if (!QTest::qWaitForWindowExposed(panel.window())
        || !QTest::qWaitFor([&] { return model.phase() == Phase::ready(); }, toolTimeout))
        return false;
    model.setDestination(folder);
    model.setQuality(quality);
    model.setUrl(link);
    model.start(false);
    return true;
}

// The road's outside world: a web server for the media, the release folder, the account (signed in, with
// credit) and the desktop. The downloader sees only the test's own folder of programs: the distribution's
// yt-dlp in /usr/bin must not stand in for tevu's own copy unless the test puts it there.
struct RealRun {
    QTemporaryDir scratch;
    HttpPeer releases;
    HttpPeer site;
    FirestorePeer firestore;
    HttpPeer identity;
    DesktopEnvironment desktop;
    // The file manager that a finished download opens is not part of these tests.
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    QString tools;

    RealRun()
    {
        Environment& env = desktop.environment();
        env.services = FakeEnvironment::closedServices();
        env.services.ytDlpReleaseBaseURL = releases.baseUrl() + QStringLiteral("/rel");
        env.services.firestoreBaseURL = firestore.baseUrl();
        env.services.firebaseAuthBaseURL = identity.baseUrl();
        env.services.firebaseTokenBaseURL = identity.baseUrl();
        env.platform->workspace = workspace;
        tools = scratch.path() + QStringLiteral("/tools");
    }

    static bool toolsAreThere()
    {
        return QFileInfo(QStringLiteral("/usr/lib/python3/dist-packages/yt_dlp")).isDir()
            && !systemProgram(QStringLiteral("yt-dlp")).isEmpty() && !systemProgram(QStringLiteral("ffmpeg")).isEmpty()
            && !systemProgram(QStringLiteral("ffprobe")).isEmpty() && !systemProgram(QStringLiteral("python3")).isEmpty();
    }

    // The programs the downloader may run, from the distribution; the search path holds nothing else.
    bool providePrograms(const QStringList& programs)
    {
        if (!QDir().mkpath(tools))
            return false;
        for (const QString& program : programs) {
            if (!QFile::link(systemProgram(program), QDir(tools).filePath(program)))
                return false;
        }
        VideoDownloader& downloader = VideoDownloader::shared();
        downloader.toolFolders = {tools};
        downloader.inheritedPath.clear();
        return true;
    }

    // Signed in as uid-1 with 5 credits, once the ledger mirrors them.
    bool signIn()
    {
        firestore.putDocument(QStringLiteral("users/uid-1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(5)},
                                                             {QStringLiteral("totalRequests"), FirestorePeer::integerValue(0)}});
        identity.route("POST", "/v1/accounts:signInWithPassword",
                       PeerReply::json(QJsonDocument(QJsonObject{{"localId", "uid-1"}, {"email", "ann@example.com"},
                                                                 {"idToken", "id-uid-1"}, {"refreshToken", "refresh-uid-1"},
                                                                 {"expiresIn", "3600"}})
                                           .toJson()));
        std::optional<AuthResult> signedIn;
        AuthService::shared().signIn(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                     [&](const AuthResult& result) { signedIn = result; });
        return waitUntil([&] { return signedIn.has_value(); }, 20000) && signedIn->user
            && waitUntil([] { return CreditsService::shared().credits() == 5.0; }, 20000);
    }

    // Signed in, and the distribution's yt-dlp stands in for tevu's own copy (nothing to install).
    bool signedInWithTheSystemsTool()
    {
        return signIn()
            && providePrograms({QStringLiteral("yt-dlp"), QStringLiteral("python3"), QStringLiteral("ffmpeg"),
                                QStringLiteral("ffprobe")});
    }

    double storedCredits()
    {
        return firestore.fields(QStringLiteral("users/uid-1"))
            ->value(QStringLiteral("credits")).toObject().value(QStringLiteral("doubleValue")).toDouble();
    }

    // Serves media under /media/<name>. A slow one comes in 64 parts a second apart after the first request
    // (yt-dlp's extractor only reads the answer's head; the download is the next request).
    QString serve(const QString& name, const QByteArray& content, const QByteArray& type, bool slow = false)
    {
        const QByteArray path = "/media/" + name.toUtf8();
        PeerReply whole = PeerReply::text(content);
        whole.contentType = type;
        site.route("HEAD", path, whole);
        if (!slow) {
            site.route("GET", path, whole);
        } else {
            QList<QByteArray> parts;
            const qsizetype size = content.size() / 64 + 1;
            for (qsizetype at = 0; at < content.size(); at += size)
                parts << content.mid(at, size);
            PeerReply paced = PeerReply::stream(parts, type);
            paced.chunkDelayMs = 1000;
            site.routeSequence("GET", path, {whole, paced});
        }
        return site.baseUrl() + QString::fromUtf8(path);
    }

    // The process group of the download that runs (its own lookup has ended before it started).
    static qint64 downloadGroup()
    {
        auto* child = qobject_cast<PosixChildProcess*>(VideoDownloader::shared().runningProcess.data());
        return child ? child->processGroup() : 0;
    }
};

}  // namespace

// The whole road with nothing faked between tevu and the tool: a loopback release folder serves yt-dlp's
// release file (packed from the distribution's yt-dlp) with its checksum list; the panel installs and checks
// it, then downloads a video from a loopback web server through yt-dlp's generic extractor, as a video and
// as an MP3 (through ffmpeg), while the tray item follows the progress. A tampered release is refused.
// Cancelled runs (in the panel, and in the background from a panel opened again) end yt-dlp and ffmpeg and
// leave nothing behind.
class DownloadRealRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void installsThenDownloadsAVideoAndAnMp3();
    void aCancelledRunLeavesNothingAndTheNextOneIsWhole();
    void aBackgroundDownloadShowsInTheReopenedPanelAndCancels();
    void aFailedDownloadSaysWhatHappened_data();
    void aFailedDownloadSaysWhatHappened();
    void anMp3CutByAFullDiskIsNoDownload_data();
    void anMp3CutByAFullDiskIsNoDownload();
};

void DownloadRealRunTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    if (!RealRun::toolsAreThere())
        QSKIP("yt-dlp and ffmpeg are not installed (scripts/setup installs them)");
}

void DownloadRealRunTest::installsThenDownloadsAVideoAndAnMp3()
{
    RealRun road;
    const QByteArray release = packRelease(road.scratch.path());
    QVERIFY(!release.isEmpty());
    const QByteArray video = makeVideo(road.scratch.path());
    QVERIFY(!video.isEmpty());

    // The release folder and the web server with the video.
    const auto publish = [&road](const QByteArray& file, const QByteArray& listed) {
        // As the release host serves it: bytes (a text type would be gzipped by the peer on the way).
        PeerReply binary = PeerReply::text(file);
        binary.contentType = "application/octet-stream";
        road.releases.route("GET", "/rel/yt-dlp", binary);
        road.releases.route("GET", "/rel/SHA2-256SUMS", PeerReply::text(listed + "  yt-dlp\n" + sha256("x") + "  yt-dlp.exe\n"));
    };
    publish(release, sha256(release));
    const QString link = road.serve(QStringLiteral("clip.mp4"), video, "video/mp4");
    Environment& env = road.desktop.environment();
    std::shared_ptr<FakeWorkspace>& workspace = road.workspace;
    QVERIFY(road.signIn());

    // python3 runs the release file; ffmpeg and ffprobe convert.
    QVERIFY(road.providePrograms({QStringLiteral("python3"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}));
    VideoDownloader& downloader = VideoDownloader::shared();

    // The tray item follows the download.
    StatusMenu tray(StatusMenu::Actions{});
    tray.setupStatusBar();
    QStringList trayTitles;
    QList<QVariantMap> activity;
    env.notificationCenter->addObserver(VideoDownloader::activityNotification, &tray, [&](const Notification& n) {
        activity << n.userInfo;
        trayTitles << tray.statusTitle.value_or(QString());
    });

    // The panel installs the release after checking it.
    DownloadWindow panel;
    panel.show();
    DownloadViewModel& model = panel.viewModel();
    TEVU_TRY_VERIFY(model.phase() == Phase::ready() && model.toolVersion().has_value(), toolTimeout);
    QCOMPARE(ToolRelease::sha256OfFile(downloader.ownToolPath()), sha256(release));
    QVERIFY(QFileInfo(downloader.ownToolPath()).isExecutable());
    QCOMPARE(*model.toolVersion(), QStringLiteral("2023.03.04"));
    QCOMPARE(model.toolVersionTitle(), QStringLiteral("yt-dlp 2023.03.04"));
    QVERIFY(model.isFfmpegAvailable());

    // A tampered release is refused and the installed tool stays.
    publish(release + "\nimport os  # tampered\n", sha256("what the project published"));
    model.checkForUpdates();
    TEVU_TRY_VERIFY(model.toolVersion().has_value(), toolTimeout);
    QCOMPARE(ToolRelease::sha256OfFile(downloader.ownToolPath()), sha256(release));
    QCOMPARE(*model.toolVersion(), QStringLiteral("2023.03.04"));

    // The video, into a folder of its own.
    const QString videos = road.scratch.path() + QStringLiteral("/Vidéos 東京");
    const QString music = road.scratch.path() + QStringLiteral("/Musique");
    QVERIFY(QDir().mkpath(videos));
    QVERIFY(QDir().mkpath(music));
    model.setDestination(videos);
    model.setUrl(link);
    TEVU_TRY_VERIFY(model.metadata().has_value(), toolTimeout);
    QCOMPARE(model.metadata()->title, QStringLiteral("clip"));
    QList<std::optional<double>> fractions;
    QObject::connect(&model, &DownloadViewModel::changed, &panel, [&] {
        if (model.phase().kind == Phase::Case::downloading)
            fractions << model.phase().fraction;
    });
    model.start(false);
    TEVU_TRY_VERIFY(model.phase().kind != Phase::Case::downloading, toolTimeout);
    QCOMPARE(model.phase(), Phase::done());
    QFile saved(videos + QStringLiteral("/clip.mp4"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), video);
    QCOMPARE(workspace->openedURLs.last(), QUrl::fromLocalFile(videos));
    // Progress reached the model and the tray: fractions up to the whole, then the end.
    QVERIFY(fractions.contains(std::optional<double>(1.0)));
    QVERIFY(activity.contains(QVariantMap{{QStringLiteral("fraction"), 1.0}}));
    QVERIFY(trayTitles.contains(QStringLiteral("↓ 100%")));
    QCOMPARE(activity.last(), (QVariantMap{{QStringLiteral("success"), true}}));
    QCOMPARE(tray.statusTitle, QStringLiteral("✓"));
    TEVU_TRY_VERIFY(road.storedCredits() < 5.0, 20000);

    // The sound alone, converted by ffmpeg.
    model.setDestination(music);
    model.setQuality(VideoDownloader::Quality::audioMP3);
    model.start(false);
    TEVU_TRY_VERIFY(model.phase().kind != Phase::Case::downloading, toolTimeout);
    QCOMPARE(model.phase(), Phase::done());
    QFile mp3(music + QStringLiteral("/clip.mp3"));
    QVERIFY(mp3.open(QIODevice::ReadOnly));
    const QByteArray head = mp3.read(3);
    QVERIFY2(head == "ID3" || (head.size() == 3 && quint8(head.at(0)) == 0xFF), head.toHex().constData());
    QCOMPARE(entries(music), QStringList{"clip.mp3"});  // and no folder of the run's
}

void DownloadRealRunTest::aCancelledRunLeavesNothingAndTheNextOneIsWhole()
{
    RealRun road;
    const QByteArray audio = makeLongAudio(road.scratch.path());
    QVERIFY(!audio.isEmpty());
    const QByteArray video = makeVideo(road.scratch.path());
    QVERIFY(!video.isEmpty());
    const QString longLink = road.serve(QStringLiteral("long.m4a"), audio, "audio/mp4");
    const QString slowLink = road.serve(QStringLiteral("slow.mp4"), video, "video/mp4", true);
    QVERIFY(road.signedInWithTheSystemsTool());
    const QString music = road.scratch.path() + QStringLiteral("/Musique 東京");
    QVERIFY(QDir().mkpath(music));
    QVERIFY(writeFile(music + QStringLiteral("/notes 🎬.txt"), "mine"));

    DownloadWindow panel;
    panel.show();
    DownloadViewModel& model = panel.viewModel();
    TEVU_TRY_VERIFY(model.phase() == Phase::ready(), toolTimeout);
    model.setDestination(music);

    // A plain download, cut while it transfers: no partial file stays.
    model.setUrl(slowLink);
    TEVU_TRY_VERIFY(lookedUp(model, QStringLiteral("slow")), toolTimeout);
    model.start(false);
    QTRY_VERIFY_WITH_TIMEOUT(filesUnder(music).filter(QStringLiteral(".part")).size() == 1, toolTimeout);
    const qint64 transferring = RealRun::downloadGroup();
    QVERIFY(processesOfGroup(transferring).contains(QStringLiteral("yt-dlp")));
    panel.escapePressed();
    TEVU_TRY_VERIFY(model.phase() == Phase::ready(), toolTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(processesOfGroup(transferring).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(entries(music), QStringList{"notes 🎬.txt"}, 10000);

    // The MP3 of a long page, cut while ffmpeg converts: yt-dlp and ffmpeg end, nothing of the run stays.
    model.setQuality(VideoDownloader::Quality::audioMP3);
    model.setUrl(longLink);
    TEVU_TRY_VERIFY(lookedUp(model, QStringLiteral("long")), toolTimeout);
    model.start(false);
    TEVU_TRY_VERIFY(model.phase().detail == QStringLiteral("Converting to MP3…"), toolTimeout);
    const qint64 converting = RealRun::downloadGroup();
    QVERIFY(converting > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processesOfGroup(converting).contains(QStringLiteral("ffmpeg")), toolTimeout);
    panel.escapePressed();
    TEVU_TRY_VERIFY(model.phase() == Phase::ready(), toolTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(processesOfGroup(converting).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(entries(music), QStringList{"notes 🎬.txt"}, 10000);

    // A cut file that an earlier version left under the final name is not taken for the download: the next
    // run makes the whole file beside it, and leaves the cut one as it was.
    const QByteArray cut = audio.left(4096);
    QVERIFY(writeFile(music + QStringLiteral("/long.mp3"), cut));
    model.start(false);
    TEVU_TRY_VERIFY(model.phase().kind != Phase::Case::downloading, toolTimeout);
    QCOMPARE(model.phase(), Phase::done());
    QCOMPARE(entries(music), (QStringList{"long (1).mp3", "long.mp3", "notes 🎬.txt"}));
    QFile left(music + QStringLiteral("/long.mp3"));
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), cut);
    const double seconds = mediaSeconds(music + QStringLiteral("/long (1).mp3"));
    QVERIFY2(qAbs(seconds - 1800) < 2, qPrintable(QString::number(seconds)));
}

void DownloadRealRunTest::aBackgroundDownloadShowsInTheReopenedPanelAndCancels()
{
    RealRun road;
    const QByteArray audio = makeLongAudio(road.scratch.path());
    QVERIFY(!audio.isEmpty());
    const QString link = road.serve(QStringLiteral("long.m4a"), audio, "audio/mp4");
    QVERIFY(road.signedInWithTheSystemsTool());
    const QString music = road.scratch.path() + QStringLiteral("/Musique");
    QVERIFY(QDir().mkpath(music));

    // "Download in background": the panel hides itself and the opener lets it go.
    auto first = std::make_unique<DownloadWindow>();
    first->show();
    TEVU_TRY_VERIFY(first->viewModel().phase() == Phase::ready(), toolTimeout);
    first->viewModel().setDestination(music);
    first->viewModel().setQuality(VideoDownloader::Quality::audioMP3);
    first->viewModel().setUrl(link);
    TEVU_TRY_VERIFY(lookedUp(first->viewModel(), QStringLiteral("long")), toolTimeout);
    const std::weak_ptr<DownloadViewModel> running = first->sharedViewModel();
    first->viewModel().start(true);
    TEVU_TRY_VERIFY(!first->isVisible(), 20000);
    first.reset();
    // It converts: ffmpeg runs (not only yt-dlp's look at ffmpeg's version when it starts).
    TEVU_TRY_VERIFY(running.lock() && running.lock()->phase().detail == QStringLiteral("Converting to MP3…"), toolTimeout);
    const qint64 group = RealRun::downloadGroup();
    QVERIFY(group > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processesOfGroup(group).contains(QStringLiteral("ffmpeg")), toolTimeout);

    // The download shortcut again: the new panel shows that download, with its progress and Cancel.
    DownloadWindow panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
    QQuickItem* cancel = panel.window()->findChild<QQuickItem*>(QStringLiteral("cancelButton"));
    QQuickItem* detail = panel.window()->findChild<QQuickItem*>(QStringLiteral("progressDetail"));
    QVERIFY(cancel && detail);
    TEVU_TRY_VERIFY(cancel->isVisible() && detail->isVisible(), 10000);
    QCOMPARE(detail->property("text").toString(), QStringLiteral("Converting to MP3…"));

    // A click on Cancel ends yt-dlp and ffmpeg, and nothing of the run stays; the panel stays open.
    const QPointF centre = cancel->mapToGlobal(QPointF(cancel->width() / 2, cancel->height() / 2));
    const QPoint pixel = (centre * panel.window()->devicePixelRatio()).toPoint();
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(pixel.x()).arg(pixel.y()), QStringLiteral("down:1"),
                              QStringLiteral("up:1")}));
    TEVU_TRY_VERIFY(panel.viewModel().phase() == Phase::ready(), toolTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(processesOfGroup(group).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(entries(music), QStringList(), 10000);
    QVERIFY(panel.isVisible());
}

void DownloadRealRunTest::aFailedDownloadSaysWhatHappened_data()
{
    QTest::addColumn<QString>("served");  // "audio", or nothing: the link's page is not there
    QTest::addColumn<VideoDownloader::Quality>("quality");
    // The destination's disk, one of its own: its size less the audio file's (below zero: the audio does not
    // fit); -1: the scratch folder.
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QString>("message");
    QTest::newRow("a page that is not there (404)")
        << QString() << VideoDownloader::Quality::best << qint64(-1)
        << QStringLiteral("Unable to download webpage: HTTP Error 404: Not Found");
    // Room for the downloaded audio, none for its MP3: ffmpeg fails on the full disk.
    QTest::newRow("a disk that fills up during the MP3 conversion")
        << QStringLiteral("audio") << VideoDownloader::Quality::audioMP3 << qint64(48 * 1024)
        << QStringLiteral("audio conversion failed: No space left on device");
    QTest::newRow("a disk that fills up during the transfer")
        << QStringLiteral("audio") << VideoDownloader::Quality::audioM4A << qint64(-300 * 1024)
        << QStringLiteral("unable to write data: [Errno 28] No space left on device");
}

// yt-dlp and ffmpeg as they are, against a page that is not there and onto a disk that fills up: the panel
// shows the cause in words that fit tevu, never yt-dlp's advice to its own users, and the run leaves nothing.
void DownloadRealRunTest::aFailedDownloadSaysWhatHappened()
{
    QFETCH(QString, served);
    QFETCH(VideoDownloader::Quality, quality);
    QFETCH(qint64, room);
    QFETCH(QString, message);
    RealRun road;
    QString link = road.site.baseUrl() + QStringLiteral("/media/gone.mp4");
    qint64 size = 0;
    if (!served.isEmpty()) {
        // Two minutes of tone: its MP3 is several times the room left.
        const QString source = road.scratch.path() + QStringLiteral("/tone.m4a");
        QVERIFY(run(systemProgram(QStringLiteral("ffmpeg")),
                    {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=120:sample_rate=16000",
                     "-c:a", "aac", "-b:a", "24k", source}));
        QFile audio(source);
        QVERIFY(audio.open(QIODevice::ReadOnly));
        const QByteArray bytes = audio.readAll();
        size = bytes.size();
        link = road.serve(QStringLiteral("tone.m4a"), bytes, "audio/mp4");
    }
    const QString destination = road.scratch.path() + QStringLiteral("/Musique 東京");
    std::unique_ptr<SmallDisk> disk;
    if (room == -1) {
        QVERIFY(QDir().mkpath(destination));
    } else {
        disk = std::make_unique<SmallDisk>(destination, size + room);
        if (!disk->problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a small disk cannot be mounted here: ") + disk->problem));
    }
    QVERIFY(road.signedInWithTheSystemsTool());

    DownloadWindow panel;
    QVERIFY(startedIn(panel, destination, quality, link));
    DownloadViewModel& model = panel.viewModel();
    TEVU_TRY_VERIFY(model.phase().kind != Phase::Case::downloading, toolTimeout);
    QCOMPARE(model.phase(), Phase::failed(message));
    TEVU_TRY_VERIFY(shownStatus(panel) == message, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(entries(destination), QStringList(), 10000);
}

void DownloadRealRunTest::anMp3CutByAFullDiskIsNoDownload_data()
{
    // The destination's disk, one of its own: its pages less those of the downloaded sound and its MP3
    // together (below zero: pages short).
    QTest::addColumn<int>("pages");
    // Debian's ffmpeg 5.1 then loses the MP3's last writes and ends with 0; yt-dlp deletes the source, so
    // the disk has room again by the end.
    QTest::newRow("a page short") << -1;
    QTest::newRow("three pages short") << -3;
    QTest::newRow("room for both") << 24;
}

// yt-dlp and ffmpeg as they are: an MP3 that a full disk cut short is no download, whatever ffmpeg's status;
// nothing of it stays and the panel says that the folder has no room. The same disk with room saves it.
void DownloadRealRunTest::anMp3CutByAFullDiskIsNoDownload()
{
    QFETCH(int, pages);
    RealRun road;
    // Five minutes of tone, and its MP3 made as yt-dlp has ffmpeg make it, for the sizes.
    const QString source = road.scratch.path() + QStringLiteral("/tone.m4a");
    const QString reference = road.scratch.path() + QStringLiteral("/tone.mp3");
    const QString ffmpeg = systemProgram(QStringLiteral("ffmpeg"));
    QVERIFY(run(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=300:sample_rate=16000",
                         "-c:a", "aac", "-b:a", "24k", source}));
    QVERIFY(run(ffmpeg, {"-y", "-loglevel", "error", "-i", "file:" + source, "-vn", "-acodec", "libmp3lame", "-q:a", "0.0",
                         "-movflags", "+faststart", "file:" + reference}));
    QFile audio(source);
    QVERIFY(audio.open(QIODevice::ReadOnly));
    const QByteArray bytes = audio.readAll();
    const qint64 mp3Size = QFileInfo(reference).size();
    const auto pagesOf = [](qint64 size) { return (size + 4095) / 4096; };
    const QString link = road.serve(QStringLiteral("tone.m4a"), bytes, "audio/mp4");
    const QString destination = road.scratch.path() + QStringLiteral("/Musique 東京");
    SmallDisk disk(destination, (pagesOf(bytes.size()) + pagesOf(mp3Size) + pages) * 4096);
    if (!disk.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a small disk cannot be mounted here: ") + disk.problem));
    QVERIFY(road.signedInWithTheSystemsTool());

    DownloadWindow panel;
    QVERIFY(startedIn(panel, destination, VideoDownloader::Quality::audioMP3, link));
    DownloadViewModel& model = panel.viewModel();
    TEVU_TRY_VERIFY(model.phase().kind != Phase::Case::downloading, toolTimeout);
    if (pages < 0) {
        const QString message = QStringLiteral("Couldn't save into %1: No space left on device").arg(destination);
        QCOMPARE(model.phase(), Phase::failed(message));
        TEVU_TRY_VERIFY(shownStatus(panel) == message, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(entries(destination), QStringList(), 10000);
    } else {
        QCOMPARE(model.phase(), Phase::done());
        QCOMPARE(entries(destination), QStringList{"tone.mp3"});
        QCOMPARE(QFileInfo(destination + QStringLiteral("/tone.mp3")).size(), mp3Size);
        const double seconds = mediaSeconds(destination + QStringLiteral("/tone.mp3"));
        QVERIFY2(qAbs(seconds - 300) < 1, qPrintable(QString::number(seconds)));
    }
}

TEVU_TEST(DownloadRealRunTest)
#include "DownloadRealRunTest.moc"
