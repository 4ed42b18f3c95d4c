/*
 * Runs scripts/setup and scripts/harness/emulators under controlled environments and compares
 * their exit status and terminal output line for line. init gives each test row an empty temporary
 * root with TEVU_CACHE inside it. onlyRootInstallsPackages fills a bin folder with links to real
 * tools and small shell scripts named id, dpkg-query, apt-get and sudo, makes bin the whole PATH,
 * and reads back the commands those scripts append to $CALLS. theNodeJsOfFirebaseToolsIsChecked
 * asks the real scripts where firebase-tools and its Node.js live, rebuilds that layout under the
 * root with a package.json naming the row's engines, and points EMU_FIREBASE_DIR at it. Expected
 * texts carry placeholders that are filled only once the paths are known.
 */
#include "ScriptRun.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Longest wait for one script; runScript kills the script and reports status -1 once it passes.
constexpr int scriptWait = 60000;

// Adds the owner's execute bit to whatever permissions the new file has; false when the file
// cannot be opened or its permissions cannot be set.
bool writeExecutable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Gives an empty string for a file that cannot be opened, such as a call log that no script wrote;
// split with SkipEmptyParts that becomes an empty list.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The packages scripts/setup asks apt for, in its order: its list, then Node.js and npm where they are absent.
QStringList listedPackages()
{
    QStringList packages;
    // Blank lines and lines starting with '#' after trimming are skipped; the order of the file is
    // kept, since the expected {list} must match the script's order.
    for (const QString& line : readAll(tevu::test::sourceDir() + QStringLiteral("/scripts/apt-packages.txt")).split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith(u'#'))
            packages << name;
    }
    return packages;
}

}  // namespace

// What scripts/setup says and does where Debian packages are missing (a machine faked by a PATH of its own:
// dpkg knows one package of the list, apt-get fails as a broken mirror makes it fail), and what the emulator
// harness says of a Node.js that cannot run firebase-tools.
class SetupScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void onlyRootInstallsPackages_data();
    void onlyRootInstallsPackages();
    void theNodeJsOfFirebaseToolsIsChecked_data();
    void theNodeJsOfFirebaseToolsIsChecked();

private:
    std::unique_ptr<QTemporaryDir> root;
    QString bin;
    QProcessEnvironment environment;
};

void SetupScriptTest::init()
{
    // A new temporary folder for each row; assigning it destroys the previous QTemporaryDir, which
    // removes its folder.
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    bin = root->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    environment = QProcessEnvironment::systemEnvironment();
    // Keeps the script's cache, and so apt.log, inside the row's folder.
    environment.insert(QStringLiteral("TEVU_CACHE"), root->filePath(QStringLiteral("cache")));
}

void SetupScriptTest::onlyRootInstallsPackages_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("sudo");
    QTest::addColumn<QStringList>("calls");  // of sudo and apt-get; {install} stands for the install's options
    QTest::addColumn<QStringList>("said");   // {n}: the number of missing packages, {list} them, {log} apt's log

    // The exact command lines apt-get is expected to log; {list} is filled later with the missing
    // packages.
    const QString update = QStringLiteral("apt-get -o DPkg::Lock::Timeout=600 -qq update");
    const QString install = QStringLiteral("apt-get -o DPkg::Lock::Timeout=600 -qq install -y --no-install-recommends {list}");
    const QString env = QStringLiteral("env DEBIAN_FRONTEND=noninteractive ");
    // apt-get's error line appears on the terminal between the script's two lines, while its
    // standard output goes only to the log.
    const QStringList failed{QStringLiteral("tevu: installing {n} Debian packages (apt's progress goes to {log}): {list}"),
                             QStringLiteral("E: Failed to fetch http://deb.debian.org/debian/pool/main/c/cmake.deb"),
                             QStringLiteral("tevu: the Debian packages could not be installed: apt says why above, and all "
                                            "it printed is in {log}")};
    // Debian's installer leaves sudo out when the root account gets a password.
    QTest::newRow("a user without sudo: the command to run as root, in one line")
        << QStringLiteral("1000") << false << QStringList()
        << QStringList{QStringLiteral(
               "tevu: {n} Debian packages are missing, and only root can install them (there is no sudo here): as root, "
               "run 'apt-get install --no-install-recommends {list}' (or 'apt-get install sudo' and add yourself to the "
               "group sudo), then scripts/setup again")};
    // The call log shows each sudo line and then the apt-get line it ran, because the sudo script
    // logs and then execs its arguments.
    QTest::newRow("a user with sudo: apt through sudo, its errors on the terminal")
        << QStringLiteral("1000") << true
        << QStringList{QStringLiteral("sudo ") + env + update, update, QStringLiteral("sudo ") + env + install, install}
        << failed;
    // With uid 0 apt-get is called directly, even though sudo is on the PATH.
    QTest::newRow("root: apt itself") << QStringLiteral("0") << true << QStringList{update, install} << failed;
}

void SetupScriptTest::onlyRootInstallsPackages()
{
    QFETCH(QString, uid);
    QFETCH(bool, sudo);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, said);

    // What the script needs of the system before it installs anything; no node and no npm.
    for (const char* tool : {"bash", "dirname", "grep", "mkdir", "env", "cat"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        QVERIFY2(!path.isEmpty(), tool);
        // node and npm are left out of this list, which is why nodejs and npm are expected among
        // the missing packages.
        QVERIFY(QFile::link(path, bin + u'/' + QString::fromLatin1(tool)));
    }
    const QString callLog = root->filePath(QStringLiteral("calls"));
    // id prints the row's uid whatever options it is given.
    QVERIFY(writeExecutable(bin + QStringLiteral("/id"), "#!/bin/sh\necho " + uid.toUtf8() + "\n"));
    // build-essential is reported installed and cmake only in the config-files state, so cmake
    // counts as missing and build-essential does not; every other listed package is absent from
    // the output.
    QVERIFY(writeExecutable(bin + QStringLiteral("/dpkg-query"),
                            "#!/bin/sh\necho 'build-essential install ok installed'\necho 'cmake deinstall ok config-files'\n"));
    // apt-get: what dpkg prints on standard output, its errors on standard error.
    QVERIFY(writeExecutable(bin + QStringLiteral("/apt-get"),
                            "#!/bin/sh\necho \"apt-get $*\" >> \"$CALLS\"\n"
                            "case \" $* \" in *' install '*)\n"
                            "  echo 'Unpacking cmake (3.25.1-1) ...'\n"
                            "  echo 'E: Failed to fetch http://deb.debian.org/debian/pool/main/c/cmake.deb' >&2\n"
                            "  exit 100 ;;\nesac\necho 'Reading package lists...'\n"));
    if (sudo)
        QVERIFY(writeExecutable(bin + QStringLiteral("/sudo"), "#!/bin/sh\necho \"sudo $*\" >> \"$CALLS\"\nexec \"$@\"\n"));
    // bin alone, so the script can find only the linked tools and the scripts written here.
    environment.insert(QStringLiteral("PATH"), bin);
    environment.insert(QStringLiteral("CALLS"), callLog);

    QStringList missing = listedPackages();
    // A name listed twice would make {n} and {list} differ from what the script prints.
    QCOMPARE(QSet<QString>(missing.begin(), missing.end()).size(), missing.size());  // each package named once
    // Fails if the list does not name build-essential, which the dpkg-query output above relies
    // on.
    QVERIFY(missing.removeOne(QStringLiteral("build-essential")));
    missing << QStringLiteral("nodejs") << QStringLiteral("npm");
    // With a list of three names, build-essential among them, {list} becomes the two others
    // followed by nodejs and npm, and {n} becomes 4.
    const QString list = missing.join(u' ');
    const QString log = root->filePath(QStringLiteral("cache/apt.log"));
    // Works on a copy, so the row's data is left as fetched.
    const auto fill = [&](QStringList lines) {
        for (QString& line : lines)
            line.replace(QLatin1String("{n}"), QString::number(missing.size())).replace(QLatin1String("{list}"), list)
                .replace(QLatin1String("{log}"), log);
        return lines;
    };

    const tevu::test::ScriptOutcome outcome =
        tevu::test::runScript(environment, QStringLiteral("scripts/setup"), {}, scriptWait);
    // Every row ends with status 1: the packages are never installed.
    QCOMPARE(outcome.status, 1);
    QCOMPARE(outcome.said.split(u'\n', Qt::SkipEmptyParts), fill(said));
    // In the row without sudo nothing runs apt-get, so the call log does not exist and both sides
    // are empty lists.
    QCOMPARE(readAll(callLog).split(u'\n', Qt::SkipEmptyParts), fill(calls));
    // The log holds apt-get's standard output of both update and install, without the error line
    // that went to the terminal.
    if (!calls.isEmpty())
        QCOMPARE(readAll(log), QStringLiteral("Reading package lists...\nUnpacking cmake (3.25.1-1) ...\n"));
}

void SetupScriptTest::theNodeJsOfFirebaseToolsIsChecked_data()
{
    QTest::addColumn<QByteArray>("node");     // the program in the Node.js's place; empty: none there
    QTest::addColumn<QByteArray>("engines");  // what firebase-tools asks for
    QTest::addColumn<QString>("said");        // {node}: its path

    // An empty node writes no file, so nothing is at the Node.js path.
    QTest::newRow("not installed") << QByteArray() << QByteArrayLiteral(">=20.0.0")
                                   << QStringLiteral("the Node.js that runs firebase-tools is not installed ({node}): "
                                                     "scripts/setup installs it with npm");
    // The script prints two error lines and exits 1; the expected message keeps only the first,
    // with its $0 being the Node.js path.
    QTest::newRow("cannot run on this system")
        << QByteArrayLiteral("#!/bin/sh\necho \"$0: /lib/x86_64-linux-gnu/libc.so.6: version 'GLIBC_2.28' not found\" >&2\n"
                             "echo 'a second line' >&2\nexit 1\n")
        << QByteArrayLiteral(">=20.0.0")
        << QStringLiteral("the Node.js that runs firebase-tools ({node}) does not run here: {node}: "
                          "/lib/x86_64-linux-gnu/libc.so.6: version 'GLIBC_2.28' not found");
    // real: the pinned Node.js itself, with ranges its version fails; {version} becomes whatever
    // node --version prints.
    QTest::newRow("older than firebase-tools accepts")
        << QByteArrayLiteral("real") << QByteArrayLiteral(">=99.0.0 || >=100.0.0")
        << QStringLiteral("Node.js {version} ({node}) cannot run firebase-tools 15.0.0, which asks for >=99.0.0 || "
                          ">=100.0.0: scripts/emulators/package.json must pin a newer one");
}

void SetupScriptTest::theNodeJsOfFirebaseToolsIsChecked()
{
    QFETCH(QByteArray, node);
    QFETCH(QByteArray, engines);
    QFETCH(QString, said);

    // The installed folder of the pinned firebase-tools, whose Node.js stands beside it.
    QProcess where;
    where.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                         QStringLiteral(". \"$0/scripts/lib.sh\" && . \"$0/scripts/emulators/launch.sh\" && "
                                                        "echo \"$EMU_FIREBASE_DIR\" && echo \"$emu_firebase_node\""),
                                         tevu::test::sourceDir()});
    // Sourcing lib.sh and launch.sh with $0 set to the source folder prints EMU_FIREBASE_DIR and
    // then the Node.js path, one per line.
    QVERIFY(where.waitForFinished(10000));
    const QStringList installed = QString::fromUtf8(where.readAllStandardOutput()).split(u'\n');
    // A trailing newline makes a third, empty entry, so at least two are needed.
    QVERIFY(installed.size() >= 2);
    const QString installedNode = installed.at(1);

    // A stand-in of that folder: firebase-tools (its package.json and its program), semver, and the Node.js.
    const QString dir = root->filePath(QStringLiteral("firebase-tools"));
    // Keeps the Node.js path relative to the firebase-tools folder: if the scripts print /a and
    // /a/n/bin/node, nodePath is dir followed by /n/bin/node.
    const QString nodePath = dir + installedNode.mid(installed.at(0).size());
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/node_modules/firebase-tools/lib/bin")));
    QVERIFY(writeExecutable(dir + QStringLiteral("/node_modules/firebase-tools/lib/bin/firebase.js"), ""));
    // The version 15.0.0 written here is the one the expected message quotes.
    QVERIFY(writeExecutable(dir + QStringLiteral("/node_modules/firebase-tools/package.json"),
                            "{\"name\": \"firebase-tools\", \"version\": \"15.0.0\", \"engines\": {\"node\": \"" + engines
                                + "\"}}\n"));
    QString version;
    if (node == "real") {
        if (!QFile::exists(installedNode))
            QSKIP("the pinned Node.js is not installed: run scripts/setup");
        // semver is linked from the installed folder next to the real Node.js, so the engines
        // range is checked with the installed semver.
        QVERIFY(QFile::link(installed.at(0) + QStringLiteral("/node_modules/semver"), dir + QStringLiteral("/node_modules/semver")));
        QVERIFY(QDir().mkpath(QFileInfo(nodePath).path()));
        QVERIFY(QFile::link(installedNode, nodePath));
        QProcess run;
        run.start(installedNode, {QStringLiteral("--version")});
        QVERIFY(run.waitForFinished(30000));
        version = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    } else if (!node.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(nodePath).path()));
        QVERIFY(writeExecutable(nodePath, node));
    }
    // Makes the script use the folder built above rather than the installed one.
    environment.insert(QStringLiteral("EMU_FIREBASE_DIR"), dir);
    // The database emulator is there (only its presence is checked).
    const QString jar = root->filePath(QStringLiteral("cloud-firestore-emulator.jar"));
    // Only the jar's presence is checked, so text content is enough.
    QVERIFY(writeExecutable(jar, "not a jar\n"));
    environment.insert(QStringLiteral("EMU_FIRESTORE_JAR"), jar);
    said.replace(QLatin1String("{node}"), nodePath).replace(QLatin1String("{version}"), version);

    const tevu::test::ScriptOutcome outcome =
        tevu::test::runScript(environment, QStringLiteral("scripts/harness/emulators"), {QStringLiteral("check")}, scriptWait);
    QCOMPARE(outcome.status, 1);
    // Exactly one line, so only the first error line of the failing Node.js may be passed on.
    QCOMPARE(outcome.said, said + u'\n');
}

TEVU_TEST(SetupScriptTest)
#include "SetupScriptTest.moc"
