#include "app/StatusMenu.h"
#include "download/DownloadViewModel.h"
#include "download/DownloadWindow.h"
#include "download/ToolRelease.h"
#include "download/VideoDownloader.h"
#include "platform/Platform.h"
#include "platform/fake/FakeWorkspace.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/DesktopEnvironment.h"
#include "support/EventLoopWait.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace tevu;
using namespace tevu::test;

using Phase = DownloadViewModel::Phase;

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

}  // namespace

// The whole road with nothing faked between tevu and the tool: a loopback release folder serves yt-dlp's
// release file (packed from the distribution's yt-dlp) with its checksum list; the panel installs and checks
// it, then downloads a video from a loopback web server through yt-dlp's generic extractor, as a video and
// as an MP3 (through ffmpeg), while the tray item follows the progress. A tampered release is refused.
class DownloadRealRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void installsThenDownloadsAVideoAndAnMp3();
};

void DownloadRealRunTest::installsThenDownloadsAVideoAndAnMp3()
{
    if (!QFileInfo(QStringLiteral("/usr/lib/python3/dist-packages/yt_dlp")).isDir()
        || systemProgram(QStringLiteral("ffmpeg")).isEmpty() || systemProgram(QStringLiteral("python3")).isEmpty())
        QSKIP("yt-dlp and ffmpeg are not installed (scripts/setup installs them)");
    QTemporaryDir scratch;
    const QByteArray release = packRelease(scratch.path());
    QVERIFY(!release.isEmpty());
    const QByteArray video = makeVideo(scratch.path());
    QVERIFY(!video.isEmpty());

    // The release folder and the web server with the video.
    HttpPeer releases;
    const auto publish = [&releases](const QByteArray& file, const QByteArray& listed) {
        // As the release host serves it: bytes (a text type would be gzipped by the peer on the way).
        PeerReply binary = PeerReply::text(file);
        binary.contentType = "application/octet-stream";
        releases.route("GET", "/rel/yt-dlp", binary);
        releases.route("GET", "/rel/SHA2-256SUMS", PeerReply::text(listed + "  yt-dlp\n" + sha256("x") + "  yt-dlp.exe\n"));
    };
    publish(release, sha256(release));
    HttpPeer site;
    PeerReply clip = PeerReply::text(video);
    clip.contentType = "video/mp4";
    site.route("GET", "/media/clip.mp4", clip);
    site.route("HEAD", "/media/clip.mp4", clip);
    const QString link = site.baseUrl() + QStringLiteral("/media/clip.mp4");

    // The account: signed in, with credit.
    FirestorePeer firestore;
    HttpPeer identity;
    DesktopEnvironment desktop;
    Environment& env = desktop.environment();
    env.services = FakeEnvironment::closedServices();
    env.services.ytDlpReleaseBaseURL = releases.baseUrl() + QStringLiteral("/rel");
    env.services.firestoreBaseURL = firestore.baseUrl();
    env.services.firebaseAuthBaseURL = identity.baseUrl();
    env.services.firebaseTokenBaseURL = identity.baseUrl();
    // The file manager that a finished download opens is not part of this test.
    auto workspace = std::make_shared<FakeWorkspace>();
    env.platform->workspace = workspace;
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
    TEVU_TRY_VERIFY(signedIn.has_value(), 20000);
    QVERIFY(signedIn->user);
    TEVU_TRY_COMPARE(CreditsService::shared().credits(), 5.0, 20000);

    // Only the test's own folder of programs: the distribution's yt-dlp in /usr/bin must not stand in for
    // the installed one. python3 runs the release file; ffmpeg and ffprobe convert.
    const QString tools = scratch.path() + QStringLiteral("/tools");
    QVERIFY(QDir().mkpath(tools));
    for (const QString& program : {QStringLiteral("python3"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")})
        QVERIFY(QFile::link(systemProgram(program), QDir(tools).filePath(program)));
    VideoDownloader& downloader = VideoDownloader::shared();
    downloader.toolFolders = {tools};
    downloader.inheritedPath.clear();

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
    const QString videos = scratch.path() + QStringLiteral("/Vidéos 東京");
    const QString music = scratch.path() + QStringLiteral("/Musique");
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
    TEVU_TRY_VERIFY(firestore.fields(QStringLiteral("users/uid-1"))
                                 ->value(QStringLiteral("credits")).toObject().value(QStringLiteral("doubleValue")).toDouble() < 5.0,
                             20000);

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
    QCOMPARE(QDir(music).entryList(QDir::Files), QStringList{"clip.mp3"});
}

TEVU_TEST(DownloadRealRunTest)
#include "DownloadRealRunTest.moc"
