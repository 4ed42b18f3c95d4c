#include "ScriptRun.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int scriptWait = 240000;  // the emulators' start, or a check of the whole build, on a loaded machine

const QString googleJar =
    QStringLiteral("/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar");

using Outcome = tevu::test::ScriptOutcome;

Outcome runScript(const QProcessEnvironment& environment, const QString& script, const QStringList& args)
{
    return tevu::test::runScript(environment, script, args, scriptWait);
}

// What bash prints on its own when a job it started ends by a signal: "<script>: line N: PID Killed  <command>".
bool hasShellJobNotice(const QString& said)
{
    static const QRegularExpression notice(QStringLiteral(R"(: line \d+: +\d+ +[A-Z][a-z])"));
    return notice.match(said).hasMatch();
}

}  // namespace

// Where the local accounts' database emulator comes from: Google's apt package, else the jar that the pinned
// firebase-tools fetches into its own cache; where neither is there, the scripts say both ways to get it. A
// machine that cannot fetch it (offline) still gets everything else from scripts/setup.
class FirestoreEmulatorSetupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void googlesJarFirstThenFirebaseToolsCache_data();
    void googlesJarFirstThenFirebaseToolsCache();
    void setupGoesOnWhenTheFetchFails();

private:
    std::unique_ptr<QTemporaryDir> root;
    QProcessEnvironment environment;
    // firebase-tools' own cache of emulators (FIREBASE_EMULATORS_PATH), private to the test, and the file it
    // would fetch the pinned version's jar to.
    QString cache;
    QString fetchedJar;
    QString fetchedJarName;
};

void FirestoreEmulatorSetupTest::initTestCase()
{
    // The name firebase-tools gives the jar, from its own list of downloads.
    QProcess where;
    where.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral(". \"$0/scripts/lib.sh\" && tevu_firebase_dir"),
                                         tevu::test::sourceDir()});
    QVERIFY(where.waitForFinished(10000));
    const QString firebaseTools = QString::fromUtf8(where.readAllStandardOutput()).trimmed()
        + QStringLiteral("/node_modules/firebase-tools");
    QFile downloads(firebaseTools + QStringLiteral("/lib/emulator/downloadableEmulatorInfo.json"));
    if (!downloads.open(QIODevice::ReadOnly))
        QSKIP(qPrintable(QStringLiteral("firebase-tools is not installed (%1): run scripts/setup").arg(firebaseTools)));
    fetchedJarName = QJsonDocument::fromJson(downloads.readAll())
                         .object()
                         .value(QStringLiteral("firestore"))
                         .toObject()
                         .value(QStringLiteral("downloadPathRelativeToCacheDir"))
                         .toString();
    QVERIFY(fetchedJarName.endsWith(QLatin1String(".jar")));
}

void FirestoreEmulatorSetupTest::init()
{
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    cache = root->filePath(QStringLiteral("firebase-emulators"));
    QVERIFY(QDir().mkpath(cache));
    fetchedJar = cache + u'/' + fetchedJarName;
    environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("EMU_")) || name == QLatin1String("FIREBASE_EMULATORS_PATH"))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("FIREBASE_EMULATORS_PATH"), cache);
}

void FirestoreEmulatorSetupTest::googlesJarFirstThenFirebaseToolsCache_data()
{
    QTest::addColumn<bool>("googlesPackage");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    // The command the harness hands the emulators to prints the running database emulator's command line.
    QTest::newRow("Google's jar, though firebase-tools fetched one too")
        << true << true << 0 << QStringLiteral("-cp {google} com.google.cloud.datastore.emulator.firestore.CloudFirestore --host=127.0.0.1");
    // The fetched file here is no jar: java, run on it as firebase-tools runs it, says which file it was.
    QTest::newRow("firebase-tools' jar where Google's package is absent")
        << false << true << 1 << QStringLiteral("Error: Invalid or corrupt jarfile {fetched}");
    QTest::newRow("neither: both ways to get it")
        << false << false << 1
        << QStringLiteral("emulators: the Cloud Firestore emulator is not installed: scripts/setup fetches it with "
                          "firebase-tools into {cache} when this machine is online, or install Google's apt package "
                          "google-cloud-cli-firestore-emulator ({google})\n");
}

void FirestoreEmulatorSetupTest::googlesJarFirstThenFirebaseToolsCache()
{
    QFETCH(bool, googlesPackage);
    QFETCH(bool, fetched);
    QFETCH(int, status);
    QFETCH(QString, said);

    QString google = googleJar;
    if (googlesPackage && !QFile::exists(google))
        QSKIP("Google's google-cloud-cli-firestore-emulator is not installed here");
    if (!googlesPackage)
        google = root->filePath(QStringLiteral("google-cloud-sdk/cloud-firestore-emulator.jar"));
    environment.insert(QStringLiteral("EMU_FIRESTORE_JAR"), google);
    if (fetched) {
        QFile jar(fetchedJar);
        QVERIFY(jar.open(QIODevice::WriteOnly));
        jar.write("not a jar\n");
    }
    said.replace(QLatin1String("{google}"), google)
        .replace(QLatin1String("{fetched}"), fetchedJar)
        .replace(QLatin1String("{cache}"), cache);

    const Outcome outcome = runScript(environment, QStringLiteral("scripts/harness/emulators"),
                                      {QStringLiteral("run"), QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                                       QStringLiteral(R"(tr '\0' ' ' < "/proc/$EMU_FIRESTORE_PID/cmdline")")});
    QVERIFY2(outcome.status == status, qPrintable(outcome.said));
    QVERIFY2(outcome.said.contains(said), qPrintable(outcome.said));
    QVERIFY2(!hasShellJobNotice(outcome.said), qPrintable(outcome.said));
}

void FirestoreEmulatorSetupTest::setupGoesOnWhenTheFetchFails()
{
    // A machine without Google's package whose downloads are refused: its HTTPS proxy takes no connection.
    quint16 refusing = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        refusing = probe.serverPort();
    }
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(refusing);
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
        environment.insert(QString::fromLatin1(name), proxy);
    environment.remove(QStringLiteral("NO_PROXY"));
    environment.remove(QStringLiteral("no_proxy"));
    const QString google = root->filePath(QStringLiteral("google-cloud-sdk/cloud-firestore-emulator.jar"));
    environment.insert(QStringLiteral("EMU_FIRESTORE_JAR"), google);

    // scripts/setup as scripts/run calls it: the fetch fails, one line says so and why, and tevu is built.
    const Outcome setup = runScript(environment, QStringLiteral("scripts/setup"), {QStringLiteral("tevu")});
    QVERIFY2(setup.status == 0, qPrintable(setup.said));
    // firebase-tools' own words, the cause underneath them, and, the network being the cause, to try again online.
    const QRegularExpression failed(
        QStringLiteral("^tevu: the Cloud Firestore emulator could not be fetched: Failed to make request to https://\\S+\\.jar "
                       "\\(connect ECONNREFUSED 127\\.0\\.0\\.1:%1\\); the local accounts of scripts/run need it: run "
                       "scripts/setup again when this machine is online, or install Google's apt package "
                       "google-cloud-cli-firestore-emulator \\(its jar: %2\\)$")
            .arg(refusing)
            .arg(QRegularExpression::escape(google)),
        QRegularExpression::MultilineOption);
    QVERIFY2(failed.match(setup.said).hasMatch(), qPrintable(setup.said));
    QVERIFY2(setup.said.contains(QStringLiteral("tevu: fetching the Cloud Firestore emulator with firebase-tools into ") + cache),
             qPrintable(setup.said));
    // firebase-tools' own lines stay out of the terminal: the one line above says it all.
    QVERIFY2(!setup.said.contains(QLatin1String("downloading")) && !setup.said.contains(QLatin1String("Error:")),
             qPrintable(setup.said));
    QVERIFY2(QDir(cache).entryList(QDir::Files).isEmpty(), qPrintable(QDir(cache).entryList(QDir::Files).join(u' ')));

    // scripts/run then starts no local accounts and names both ways to get the database emulator.
    const QString runtime = root->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root->filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root->filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("TEVU_SERVICES"));
    const QString started = root->filePath(QStringLiteral("started"));
    const Outcome run = runScript(environment, QStringLiteral("scripts/local-services"),
                                  {QStringLiteral("run"), QStringLiteral("--"), QStringLiteral("touch"), started});
    QVERIFY2(run.status == 1, qPrintable(run.said));
    QVERIFY2(run.said.contains(QStringLiteral("tevu: no local accounts: the Cloud Firestore emulator is not installed: "
                                              "scripts/setup fetches it with firebase-tools into %1 when this machine is "
                                              "online, or install Google's apt package google-cloud-cli-firestore-emulator (%2)\n")
                                   .arg(cache, google)),
             qPrintable(run.said));
    QVERIFY(!QFile::exists(started));
}

TEVU_TEST(FirestoreEmulatorSetupTest)
#include "FirestoreEmulatorSetupTest.moc"
