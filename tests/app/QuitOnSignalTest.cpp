#include "core/Environment.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/UnixSignalWatcher.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"
#include "support/ChatStream.h"
#include "support/CloudTestSupport.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "support/Xclip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 60000;  // a first start on a loaded machine builds every QML view
// From the signal to the end: well under 2 s on an idle machine (the figures are printed). tevu's own
// deadline ends it 1.8 s after it took the signal at the latest (and takes it 1.8 s after it came at the
// latest); the bound leaves room beyond that for a machine under load. Whether the quit kept to tevu's own
// time is what tevu says: its last resort logs that it did not.
constexpr qint64 generousBound = 8000;

enum class State {
    starting,
    startingWithAHugeServicesMember,
    signedOut,
    midTake,
    answerStreaming,
    downloadRunning,
    downloadHoldingOn
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The living processes whose environment carries `entry`: every program a run of tevu started, also those
// whose parent is gone.
QStringList processesWith(const QByteArray& entry)
{
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z")
            continue;
        if (contentOf(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(entry))
            found << pid + u':' + QString::fromUtf8(stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1));
    }
    return found;
}

// XTest steps that type `text` (letters and blanks) on the harness's US keyboard.
QStringList keysFor(const QString& text)
{
    QStringList steps;
    for (const QChar c : text)
        steps << (c == u' ' ? QStringLiteral("tap:space") : QStringLiteral("tap:") + c);
    return steps;
}

// Presses Return until `done` holds: a view takes Return only once it shows what it acts on (the command
// bar its question's row, the download panel a link it looked up with the tool it found).
bool pressReturnUntil(const std::function<bool()>& done)
{
    QElapsedTimer trying;
    trying.start();
    while (!done() && trying.elapsed() < wait) {
        if (!typeWithXTest({QStringLiteral("tap:Return")}))
            return false;
        if (QTest::qWaitFor(done, 3000))
            return true;
    }
    return done();
}

// The files below a folder, by their path inside it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir()) {
            for (const QString& inner : filesBelow(entry.filePath()))
                files << entry.fileName() + u'/' + inner;
        } else {
            files << entry.fileName();
        }
    }
    return files;
}

// One run of tevu in a home of its own, with its hosted services on loopback peers of the test.
struct Run {
    QTemporaryDir root;
    HttpPeer identity;
    FirestorePeer firestore;
    FakeBackend backend;
    FakeGroq groq;
    HttpPeer site;
    QProcess tevu;
    QByteArray output;
    const QByteArray mark = "TEVU_QUIT_TEST_RUN=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString configDir() const { return home() + QStringLiteral("/.config/tevu"); }
    QString dataDir() const { return home() + QStringLiteral("/.local/share/tevu"); }
    QString runtimeDir() const { return root.filePath(QStringLiteral("run")); }
    QString downloadsDir() const { return home() + QStringLiteral("/Downloads"); }
    QString preferencesFile() const { return configDir() + QStringLiteral("/tevu.ini"); }
    QString videoLink() const { return site.baseUrl() + QStringLiteral("/media/clip.mp4"); }

    bool prepare(bool hugeServicesMember)
    {
        for (const QString& folder : {configDir(), dataDir(), home() + QStringLiteral("/.cache"), downloadsDir(), runtimeDir()})
            QDir().mkpath(folder);
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Past the onboarding (its walk has tests of its own).
        Preferences::openFile(preferencesFile())->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);

        const QString nowhere = QStringLiteral("http://127.0.0.1:9");
        QJsonObject services{{"backendBaseURL", backend.baseUrl()},
                             {"groqBaseURL", groq.baseUrl()},
                             {"deeplBaseURL", nowhere},
                             {"firebaseApiKey", "test-api-key"},
                             {"firebaseProjectId", "demo-tevu"},
                             {"firebaseAuthBaseURL", identity.baseUrl()},
                             {"firebaseTokenBaseURL", identity.baseUrl()},
                             {"firestoreBaseURL", firestore.baseUrl()},
                             {"googleAuthURL", nowhere},
                             {"googleTokenURL", nowhere},
                             {"shortenerPrimaryBaseURL", nowhere},
                             {"shortenerFallbackBaseURL", nowhere},
                             {"siteIconBaseURL", nowhere},
                             {"ytDlpReleaseBaseURL", nowhere},
                             {"websiteBaseURL", nowhere}};
        // The reported file: one member whose name is ten megabytes long.
        if (hugeServicesMember)
            services.insert(QString(10 * 1024 * 1024, u'n'), nowhere);
        QFile file(root.filePath(QStringLiteral("services.json")));
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(services).toJson()) > 0;
    }

    // A user who signed in on an earlier run, with credit: the session file, its token in the keyring, the
    // account's document, and a sign-in service that renews the token.
    bool signIn()
    {
        firestore.putDocument(QStringLiteral("users/uid-1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(5)},
                                                             {QStringLiteral("totalRequests"), FirestorePeer::integerValue(0)}});
        identity.route("POST", "/v1/token",
                       PeerReply::json(R"({"id_token": "id-uid-1", "refresh_token": "refresh-uid-1", "expires_in": "3600", "user_id": "uid-1"})"));
        QFile session(dataDir() + QStringLiteral("/firebase-session.json"));
        if (!session.open(QIODevice::WriteOnly)
            || session.write(R"({"projectId":"demo-tevu","uid":"uid-1","email":"ada@example.com","isAnonymous":false})") <= 0)
            return false;
        session.close();
        std::optional<bool> stored;
        env().platform->secretStore->write(QStringLiteral("firebase-refresh-token/demo-tevu"), "refresh-uid-1",
                                           [&](const SecretStore::Outcome& outcome) { stored = outcome.ok(); });
        return QTest::qWaitFor([&] { return stored.has_value(); }, 20000) && *stored;
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // The harness's sound server stays reachable from the new runtime folder.
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + qEnvironmentVariable("XDG_RUNTIME_DIR")
                                                              + QStringLiteral("/pulse/native"));
        environment.insert(QStringLiteral("TEVU_SERVICES"), root.filePath(QStringLiteral("services.json")));
        const qsizetype equals = mark.indexOf('=');
        environment.insert(QString::fromLatin1(mark.left(equals)), QString::fromLatin1(mark.mid(equals + 1)));
        tevu.setProcessEnvironment(environment);
        tevu.setWorkingDirectory(home());
        tevu.setProcessChannelMode(QProcess::MergedChannels);
        tevu.start(qEnvironmentVariable("TEVU_BINARY"), {});
        QVERIFY(tevu.waitForStarted(10000));
    }

    QString log()
    {
        output += tevu.readAll();
        return QString::fromUtf8(output);
    }
    bool logged(const QString& line) { return log().contains(line); }
    // The log for a failure's message, each line cut short: a line that quoted a hostile file whole would
    // bury the rest.
    QString shownLog()
    {
        QStringList lines = log().split(u'\n');
        for (QString& line : lines)
            line = excerpt(line, 500);
        return lines.join(u'\n');
    }

    // tevu's private temporary folders (recordings, screenshots) and what they hold.
    QStringList temporaryFiles() const { return filesBelow(runtimeDir()).filter(QStringLiteral("tevu-")); }
};

}  // namespace

// tevu as a session's end or `kill` stops it: SIGTERM in each state a user can leave it in. It ends by itself
// within two seconds of taking the signal, and nothing of the run is left: no program it started, no
// recording in its private temporary folder, no partial download; what it stored is in its files.
class QuitOnSignalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void endsSoonLeavingNothing_data();
    void endsSoonLeavingNothing();

private:
    std::unique_ptr<DesktopEnvironment> desktop;
};

void QuitOnSignalTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<DesktopEnvironment>();
    QVERIFY(setDesktopAccessibility(true));
}

void QuitOnSignalTest::cleanup()
{
    // Keys held for a take or a chord must not stay down for the next test.
    typeWithXTest({QStringLiteral("up:Control_R"), QStringLiteral("up:Control_L"), QStringLiteral("up:Alt_L"),
                   QStringLiteral("up:Shift_L")});
    setDesktopAccessibility(false);
    desktop.reset();
}

void QuitOnSignalTest::endsSoonLeavingNothing_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("usesRecorded");  // the uses of features the run counted in its preferences
    QTest::newRow("starting") << State::starting << 0;
    QTest::newRow("starting with a services file whose member name is 10 MB") << State::startingWithAHugeServicesMember
                                                                              << 0;
    QTest::newRow("signed out, the sign-in window open") << State::signedOut << 0;
    QTest::newRow("mid-take: the dictation key held, recording") << State::midTake << 1;
    QTest::newRow("an answer streaming into the answer panel") << State::answerStreaming << 0;
    QTest::newRow("a download running") << State::downloadRunning << 1;
    QTest::newRow("a download whose program holds on to SIGTERM") << State::downloadHoldingOn << 1;
}

void QuitOnSignalTest::endsSoonLeavingNothing()
{
    QFETCH(State, state);
    QFETCH(int, usesRecorded);
    Run run;
    QVERIFY(run.prepare(state == State::startingWithAHugeServicesMember));
    if (state != State::signedOut)
        QVERIFY(run.signIn());
    Xclip clipboard;
    std::atomic<int> chunksSent = 0;
    if (state == State::answerStreaming) {
        QStringList pieces;
        for (int i = 0; i < 600; ++i)
            pieces << QStringLiteral("Rayleigh scattering, part %1. ").arg(i);
        // The command bar's questions go to Groq with the key the backend hands out.
        run.backend.setGroqKey(run.groq.apiKey());
        PeerReply answer = streamReply(pieces, 100);
        answer.onChunkSent = [&chunksSent](int) { ++chunksSent; };
        run.groq.replyToCompletions(answer);
    }
    if (state == State::downloadHoldingOn) {
        // tevu's own copy of the tool, which ignores SIGTERM (as a program busy converting may for a while).
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        QVERIFY(!installed.isEmpty());
        QVERIFY(QDir().mkpath(run.dataDir() + QStringLiteral("/bin")));
        QFile tool(run.dataDir() + QStringLiteral("/bin/yt-dlp"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\ntrap '' TERM\nexec '" + QFile::encodeName(installed) + "' \"$@\"\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    if (state == State::downloadRunning || state == State::downloadHoldingOn) {
        // A video that arrives slowly, as from a far server: the download runs for a minute.
        PeerReply video;
        video.contentType = "video/mp4";
        for (int i = 0; i < 600; ++i)
            video.chunks << QByteArray(16 * 1024, char(i));
        video.chunkDelayMs = 100;
        run.site.route("GET", "/media/clip.mp4", video);
        clipboard.take(QStringLiteral("clipboard"), run.videoLink().toUtf8());
    }

    run.start();
    QTRY_VERIFY2_WITH_TIMEOUT(run.logged(QStringLiteral("✅ tevu is running")), qPrintable(run.shownLog()), wait);
    const qint64 pid = run.tevu.processId();
    switch (state) {
    case State::starting:
    case State::startingWithAHugeServicesMember:
        break;
    case State::signedOut:
        QTRY_COMPARE_WITH_TIMEOUT(windowNameOf(pid), QStringLiteral("Sign in"), wait);
        break;
    case State::midTake:
        QTRY_VERIFY2_WITH_TIMEOUT(run.logged(QStringLiteral("Global hotkey setup complete")), qPrintable(run.shownLog()), wait);
        QVERIFY(typeWithXTest({QStringLiteral("wait:300"), QStringLiteral("down:Control_R")}));
        QTRY_VERIFY2_WITH_TIMEOUT(!run.temporaryFiles().filter(QStringLiteral(".wav")).isEmpty(), qPrintable(run.shownLog()), wait);
        break;
    case State::answerStreaming:
        QTRY_VERIFY2_WITH_TIMEOUT(run.logged(QStringLiteral("Global hotkey setup complete")), qPrintable(run.shownLog()), wait);
        QVERIFY(typeWithXTest({QStringLiteral("wait:300"), QStringLiteral("down:Control_L"), QStringLiteral("tap:space"),
                               QStringLiteral("up:Control_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), pid, wait);
        QVERIFY(typeWithXTest(keysFor(QStringLiteral("why is the sky blue"))));
        QVERIFY2(pressReturnUntil([&run] { return !run.groq.completionRequests().isEmpty(); }), qPrintable(run.shownLog()));
        QTRY_VERIFY2_WITH_TIMEOUT(chunksSent > 3, qPrintable(run.shownLog()), wait);
        break;
    case State::downloadRunning:
    case State::downloadHoldingOn:
        QTRY_VERIFY2_WITH_TIMEOUT(run.logged(QStringLiteral("Global hotkey setup complete")), qPrintable(run.shownLog()), wait);
        QVERIFY(typeWithXTest({QStringLiteral("wait:300"), QStringLiteral("down:Alt_L"), QStringLiteral("down:Shift_L"),
                               QStringLiteral("tap:d"), QStringLiteral("up:Shift_L"), QStringLiteral("up:Alt_L")}));
        QTRY_VERIFY2_WITH_TIMEOUT(run.logged(QStringLiteral("Showing download window...")), qPrintable(run.shownLog()), wait);
        QVERIFY2(pressReturnUntil([&run] {
                     const QStringList files = filesBelow(run.downloadsDir()).filter(QStringLiteral(".part"));
                     return !files.isEmpty() && QFileInfo(run.downloadsDir() + u'/' + files.first()).size() > 0;
                 }),
                 qPrintable(run.shownLog()));
        break;
    }
    const QStringList before = processesWith(run.mark);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(pid), SIGTERM);
    const bool ended = run.tevu.waitForFinished(int(generousBound));
    const qint64 took = sinceSignal.elapsed();
    qInfo("%s: SIGTERM to the end of tevu in %lld ms (programs of the run before: %s)", QTest::currentDataTag(), took,
          qPrintable(before.join(u' ')));
    if (!ended) {
        run.tevu.kill();
        run.tevu.waitForFinished(10000);
    }
    QVERIFY2(ended, qPrintable(run.shownLog()));
    QCOMPARE(run.tevu.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.logged(QStringLiteral("tevu is quitting (signal 15)")), qPrintable(run.shownLog()));
    // It ended by itself, not through its last resort.
    QVERIFY2(!run.log().toUtf8().contains(UnixSignalWatcher::deadlineLine), qPrintable(run.shownLog()));
    QCOMPARE(run.tevu.exitCode(), 0);

    // Nothing of the run is left.
    QTRY_COMPARE_WITH_TIMEOUT(processesWith(run.mark), QStringList(), wait);
    QCOMPARE(run.temporaryFiles(), QStringList());
    QCOMPARE(filesBelow(run.downloadsDir()), QStringList());
    QCOMPARE(filesBelow(run.runtimeDir()).filter(QStringLiteral("instance-")), QStringList());  // its start-up socket
    // Its log quotes outside text in short excerpts, however large the text.
    qsizetype longestLine = 0;
    for (const QString& line : run.log().split(u'\n'))
        longestLine = qMax(longestLine, line.size());
    QVERIFY2(longestLine < 2000, qPrintable(run.shownLog()));
    // What it stored is in its files, whole.
    QSettings stored(run.preferencesFile(), QSettings::IniFormat);
    QCOMPARE(stored.status(), QSettings::NoError);
    QCOMPARE(stored.value(QStringLiteral("tevu_has_completed_onboarding")).toString(), QStringLiteral("!bool true"));
    QCOMPARE(stored.value(QStringLiteral("tevu_total_usage_count")).toString(),
             usesRecorded ? QStringLiteral("!int %1").arg(usesRecorded) : QString());
    QCOMPARE(QDir(run.configDir()).entryList({QStringLiteral("*.corrupt-*")}), QStringList());
    if (state == State::startingWithAHugeServicesMember)
        QVERIFY2(run.logged(QStringLiteral("is too large: 10.0 MB, tevu reads at most 64.0 kB")), qPrintable(run.shownLog()));
}

TEVU_TEST(QuitOnSignalTest)
#include "QuitOnSignalTest.moc"
