#include "core/Preferences.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "support/CloudTestSupport.h"
#include "support/DesktopEnvironment.h"
#include "support/ProcessTree.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tevu;

namespace {

constexpr int startWait = 180000;  // the first start may have to install nothing but still checks the build
constexpr int wait = 30000;

// A tray on the session bus, as a desktop's panel offers one: the StatusNotifierWatcher that tray items
// register with. Through it the test finds tevu's tray item and reads or clicks its menu as a panel does.
class TrayHostStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    static constexpr const char* service = "org.kde.StatusNotifierWatcher";
    static constexpr const char* path = "/StatusNotifierWatcher";

    TrayHostStandIn()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host-stand-in")))
    {
    }
    ~TrayHostStandIn() override
    {
        bus.unregisterService(QString::fromLatin1(service));
        bus.unregisterObject(QString::fromLatin1(path));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    bool start()
    {
        return bus.registerObject(QString::fromLatin1(path), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && bus.registerService(QString::fromLatin1(service));
    }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }

    struct MenuEntry {
        int id = 0;
        QString label;
    };

    // The menu of the tray item registered last, as the panel would show it (empty when there is none).
    QList<MenuEntry> menu() const
    {
        if (items.isEmpty())
            return {};
        QDBusMessage get = QDBusMessage::createMethodCall(items.last(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage menuPath = bus.call(get, QDBus::Block, 5000);
        if (menuPath.type() != QDBusMessage::ReplyMessage || menuPath.arguments().isEmpty())
            return {};
        const auto objectPath =
            qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(menuPath.arguments().first()).variant());
        QDBusMessage layout = QDBusMessage::createMethodCall(items.last(), objectPath.path(),
                                                             QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = bus.call(layout, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {};
        QList<MenuEntry> entries;
        collect(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
        menuObjectPath = objectPath.path();
        return entries;
    }

    QStringList labels() const
    {
        QStringList result;
        for (const MenuEntry& entry : menu())
            result << entry.label;
        return result;
    }

    // Clicks a menu entry as the panel does when the user picks it.
    bool click(const QString& label) const
    {
        for (const MenuEntry& entry : menu()) {
            if (entry.label != label)
                continue;
            QDBusMessage event = QDBusMessage::createMethodCall(items.last(), menuObjectPath,
                                                                QStringLiteral("com.canonical.dbusmenu"),
                                                                QStringLiteral("Event"));
            event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString()))
                  << uint(0);
            return bus.call(event, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message)
    {
        // An item names its bus name, or only its object path on the caller's connection.
        items << (item.startsWith(QLatin1Char('/')) ? message.service() : item);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    // One (id, properties, children) node of the dbusmenu layout and everything under it.
    static void collect(const QDBusArgument& node, QList<MenuEntry>& entries)
    {
        int id = 0;
        QVariantMap properties;
        node.beginStructure();
        node >> id >> properties;
        entries.append({id, properties.value(QStringLiteral("label")).toString()});
        node.beginArray();
        while (!node.atEnd()) {
            QDBusVariant child;
            node >> child;
            collect(qvariant_cast<QDBusArgument>(child.variant()), entries);
        }
        node.endArray();
        node.endStructure();
    }

    QDBusConnection bus;
    QStringList items;
    mutable QString menuObjectPath;
};

// A loopback port that nothing listens on, below the range the kernel hands out to outgoing connections.
quint16 freePort()
{
    for (int i = 0; i < 100; ++i) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

// Whether a process runs: an ended one stays a zombie until its parent, which may be any reaper of the
// session once the emulators were detached, collects it.
bool isRunning(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("State:"))
            return !line.mid(6).trimmed().startsWith('Z');
    }
    return true;
}

// The processes below `root` that run `program` (any program when it is empty), or only its children.
QList<qint64> descendantsRunning(qint64 root, const QByteArray& program, bool childrenOnly = false)
{
    const test::ProcessTree tree;
    QList<qint64> found = tree.below(root, childrenOnly);
    if (!program.isEmpty())
        found.removeIf([&](qint64 pid) { return tree[pid].program != program; });
    return found;
}

// XTest steps that type `text` on the harness's US keyboard.
QStringList keysFor(const QString& text)
{
    QStringList steps;
    for (const QChar c : text) {
        if (c == u'@')
            steps << QStringLiteral("down:Shift_L") << QStringLiteral("tap:2") << QStringLiteral("up:Shift_L");
        else if (c == u'.')
            steps << QStringLiteral("tap:period");
        else if (c == u'-')
            steps << QStringLiteral("tap:minus");
        else
            steps << QStringLiteral("tap:") + c;
    }
    return steps;
}

// The text of the field that has the keyboard in the process's window, as the desktop's accessibility layer
// reads it (nothing for a password field).
QString focusedText(qint64 pid)
{
    Accessibility& accessibility = *env().platform->accessibility;
    const auto element = accessibility.focusedElement(pid, Duration(2000));
    if (!element.value)
        return {};
    return accessibility.value(*element.value).value.value_or(QString());
}

// Every request that the processes of the run sent elsewhere than to this machine's loopback, and every
// name lookup (a lookup means a request to a host by name is about to leave).
QStringList requestsOffLoopback(const QByteArray& trace)
{
    static const QRegularExpression address(
        QStringLiteral(R"re(sa_family=AF_INET6?, sin6?_port=htons\((\d+)\).*?(?:inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)"))re"));
    QStringList offending;
    for (const QByteArray& line : trace.split('\n')) {
        const QRegularExpressionMatch match = address.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        QString host = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
        if (host.startsWith(QLatin1String("::ffff:")))
            host = host.mid(7);
        if (!QHostAddress(host).isLoopback() || match.captured(1) == QLatin1String("53"))
            offending << QString::fromUtf8(line);
    }
    return offending;
}

}  // namespace

// A new user on a machine without hosted services: scripts/run with an empty home starts local stand-ins of
// the sign-in service and the database, the user signs up in the sign-in window, quits, starts again and is
// still signed in to the same account with its balance; nothing of it leaves the machine, also when the
// ports the stand-ins would take are taken, or when they cannot start at all.
class LocalAccountRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void signUpSurvivesARestartWithoutLeavingLoopback();
    void takenPortsGiveWayToFreeOnes();
    void standInsThatCannotStartKeepTevuFromStarting();

private:
    // Starts scripts/run under strace, which records every connection and datagram of every process of it
    // (and every program it runs, with execs).
    void startRun(bool execs = false);
    // Waits until tevu runs, and notes the emulators that run for it.
    void waitForTevu();
    // Signs up in the sign-in window of tevu `pid`, which opens on its sign-up form for the first account.
    void signUpInTheWindow(qint64 pid, const QString& email);
    // Waits for scripts/run to end, and checks it ended well and stopped the emulators it started.
    void waitForTheEndOfTheRun();
    // What strace recorded of the run so far.
    QByteArray traceOfTheRun();
    qint64 runPid() const;
    qint64 tevuPid() const;
    QString output();

    // A new home for each test.
    std::unique_ptr<QTemporaryDir> root;
    QProcessEnvironment environment;
    quint16 authPort = 0;
    quint16 firestorePort = 0;
    std::unique_ptr<TrayHostStandIn> tray;
    std::unique_ptr<QProcess> run;
    QByteArray outputSoFar;
    QByteArray trace;
    QList<qint64> emulatorPids;
};

void LocalAccountRunTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    QProcess check;
    check.start(test::sourceDir() + QStringLiteral("/scripts/harness/emulators"), {QStringLiteral("check")});
    QVERIFY(check.waitForFinished(10000));
    if (check.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("the emulators are not installed: ") + QString::fromUtf8(check.readAll())));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty(), "strace is missing: run scripts/setup");

    // An empty home, as on a new machine; the build and the caches of the checkout are the ones in use.
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    trace.clear();
    emulatorPids.clear();
    for (const char* folder : {"home/.config", "home/.local/share", "home/.cache", "run"})
        QVERIFY(QDir().mkpath(root->filePath(QString::fromLatin1(folder))));
    QVERIFY(QFile::setPermissions(root->filePath(QStringLiteral("run")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    authPort = freePort();
    firestorePort = freePort();
    QVERIFY(authPort && firestorePort && authPort != firestorePort);
    environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("EMU_")) || name == QLatin1String("TEVU_SERVICES")
            || name == QLatin1String("FIRESTORE_EMULATOR_HOST") || name == QLatin1String("FIREBASE_AUTH_EMULATOR_HOST"))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("HOME"), root->filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root->filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root->filePath(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root->filePath(QStringLiteral("home/.cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root->filePath(QStringLiteral("run")));
    // The harness's sound server stays reachable from the new runtime folder.
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:") + qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native"));
    environment.insert(QStringLiteral("TEVU_LOCAL_AUTH_PORT"), QString::number(authPort));
    environment.insert(QStringLiteral("TEVU_LOCAL_FIRESTORE_PORT"), QString::number(firestorePort));

    // Past the onboarding (its walk has tests of its own): the first start opens the sign-in window.
    Preferences::openFile(root->filePath(QStringLiteral("home/.config/tevu/tevu.ini")))
        ->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);

    QVERIFY(test::setDesktopAccessibility(true));
    tray = std::make_unique<TrayHostStandIn>();
    QVERIFY(tray->start());
}

void LocalAccountRunTest::cleanup()
{
    if (run && run->state() != QProcess::NotRunning) {
        if (const qint64 pid = runPid())
            ::kill(pid_t(pid), SIGTERM);
        if (!run->waitForFinished(60000))
            run->kill();
        run->waitForFinished(5000);
    }
    for (qint64 pid : std::as_const(emulatorPids))
        ::kill(pid_t(pid), SIGKILL);
    run.reset();
    tray.reset();
    test::setDesktopAccessibility(false);
}

void LocalAccountRunTest::startRun(bool execs)
{
    outputSoFar.clear();
    run = std::make_unique<QProcess>();
    run->setProcessEnvironment(environment);
    run->setProcessChannelMode(QProcess::MergedChannels);
    run->setWorkingDirectory(root->filePath(QStringLiteral("home")));
    const QString calls = QStringLiteral("trace=connect,sendto,sendmsg,sendmmsg") + (execs ? QStringLiteral(",execve") : QString());
    run->start(QStringLiteral("strace"),
               {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("--seccomp-bpf"),
                QStringLiteral("-e"), calls, QStringLiteral("-e"),
                QStringLiteral("signal=none"), QStringLiteral("-o"),
                root->filePath(QStringLiteral("network.trace")), test::sourceDir() + QStringLiteral("/scripts/run")});
    QVERIFY(run->waitForStarted(10000));
}

void LocalAccountRunTest::waitForTevu()
{
    QTRY_VERIFY2_WITH_TIMEOUT(tevuPid() != 0 || run->state() == QProcess::NotRunning, qPrintable(output()), startWait);
    QVERIFY2(tevuPid() != 0, qPrintable(output()));

    // The running emulators, to check later that they stopped with the run.
    QFile state(root->filePath(QStringLiteral("run/tevu/local-services/state")));
    QVERIFY2(state.open(QIODevice::ReadOnly), qPrintable(output()));
    for (const QByteArray& line : state.readAll().split('\n')) {
        if (line.startsWith("firestore_pid=") || line.startsWith("auth_pid="))
            emulatorPids << line.mid(line.indexOf('=') + 1).toLongLong();
    }
    QCOMPARE(emulatorPids.size(), 2);
}

void LocalAccountRunTest::waitForTheEndOfTheRun()
{
    QVERIFY2(run->waitForFinished(120000), qPrintable(output()));
    QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0, qPrintable(output()));
    QVERIFY2(output().contains(QLatin1String("local accounts and database stopped and saved")), qPrintable(output()));
    for (qint64 pid : std::as_const(emulatorPids))
        QVERIFY2(!isRunning(pid), qPrintable(QStringLiteral("emulator %1 still runs").arg(pid)));
    emulatorPids.clear();
    trace += traceOfTheRun();
}

QByteArray LocalAccountRunTest::traceOfTheRun()
{
    QFile file(root->filePath(QStringLiteral("network.trace")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 LocalAccountRunTest::runPid() const
{
    // strace's child is scripts/run (which goes on as scripts/local-services in the same process).
    const QList<qint64> scripts = descendantsRunning(run->processId(), {}, true);
    return scripts.isEmpty() ? 0 : scripts.first();
}

qint64 LocalAccountRunTest::tevuPid() const
{
    const QList<qint64> found = descendantsRunning(run->processId(), "tevu");
    return found.isEmpty() ? 0 : found.first();
}

QString LocalAccountRunTest::output()
{
    if (run)
        outputSoFar += run->readAll();
    return QString::fromUtf8(outputSoFar);
}

void LocalAccountRunTest::signUpSurvivesARestartWithoutLeavingLoopback()
{
    test::DesktopEnvironment desktop;
    const QString email = QStringLiteral("new.user@example.com");
    const QString remaining = QStringLiteral("    Remaining: 50");

    // First start: the sign-in window, where the new user creates an account.
    startRun();
    waitForTevu();
    const qint64 first = tevuPid();
    signUpInTheWindow(first, email);
    if (QTest::currentTestFailed())
        return;

    // Signed up: the window goes, the tray item shows the new account's 50 credits.
    QTRY_VERIFY2_WITH_TIMEOUT(tray->labels().contains(remaining), qPrintable(output()), wait);
    QCOMPARE(test::windowNameOf(first), QString());
    QFile session(root->filePath(QStringLiteral("home/.local/share/tevu/firebase-session.json")));
    QVERIFY(session.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(session.readAll()).object();
    session.close();
    QCOMPARE(saved.value(QStringLiteral("email")).toString(), email);
    const QString uid = saved.value(QStringLiteral("uid")).toString();
    QVERIFY(!uid.isEmpty());

    // The balance changes, as a charge would change it; then the user quits from the tray.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(firestorePort);
    const auto changed = test::emulator::firestoreAt(
        host, "PATCH", QStringLiteral("users/%1?updateMask.fieldPaths=credits").arg(uid),
        {{QStringLiteral("fields"),
          QJsonObject{{QStringLiteral("credits"), QJsonObject{{QStringLiteral("doubleValue"), 42.5}}}}}});
    QCOMPARE(changed.status, 200);
    QVERIFY(tray->click(QStringLiteral("Quit tevu")));
    waitForTheEndOfTheRun();

    // Second start: no sign-in window, the same account, its balance.
    startRun();
    waitForTevu();
    const qint64 second = tevuPid();
    QTRY_VERIFY2_WITH_TIMEOUT(tray->labels().contains(QStringLiteral("    Remaining: 42.50")),
                              qPrintable(tray->labels().join(u'|') + u'\n' + output()), wait);
    QCOMPARE(test::windowNameOf(second), QString());
    QVERIFY(session.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(session.readAll()).object().value(QStringLiteral("uid")).toString(), uid);

    // Stopped from outside, as a session's end or a kill would stop it.
    ::kill(pid_t(runPid()), SIGTERM);
    waitForTheEndOfTheRun();

    // Nothing left the machine, and the trace did see the run's own requests.
    QVERIFY2(trace.contains(QStringLiteral("htons(%1)").arg(authPort).toLatin1()), "the trace saw no sign-in request");
    const QStringList offending = requestsOffLoopback(trace);
    QVERIFY2(offending.isEmpty(), qPrintable(offending.join(u'\n')));
}

void LocalAccountRunTest::signUpInTheWindow(qint64 pid, const QString& email)
{
    QTRY_COMPARE_WITH_TIMEOUT(test::windowNameOf(pid), QStringLiteral("Sign in"), wait);
    QVERIFY(test::activateWindowOf(pid));
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), pid, wait);
    const QRect window = test::windowGeometryOf(pid);
    const auto at = [&window](int x, int y) {
        return QStringLiteral("move:%1,%2").arg(window.x() + x).arg(window.y() + y);
    };
    // No local account exists yet: the window opens on its sign-up form, so Return creates the account. The
    // form from the keyboard: keys reach it later than clicks and shortcuts (they make a round trip through
    // the accessibility bus first), so each step waits until the form shows the keys typed so far.
    QVERIFY(test::pointerWithXTest({at(500, 243), QStringLiteral("down:1"), QStringLiteral("up:1")}));
    QVERIFY(test::typeWithXTest(keysFor(email.chopped(1))));
    QTRY_COMPARE_WITH_TIMEOUT(focusedText(pid), email.chopped(1), wait);
    // The password, then back to the e-mail field for its last letter: the whole address shows only once the
    // password's keys have gone in (the password itself is never readable).
    QVERIFY(test::typeWithXTest(QStringList{QStringLiteral("tap:Tab")} << keysFor(QStringLiteral("local-pass-1"))
                                << QStringLiteral("down:Shift_L") << QStringLiteral("tap:Tab") << QStringLiteral("up:Shift_L")
                                << QStringLiteral("tap:End") << keysFor(email.right(1))));
    QTRY_COMPARE_WITH_TIMEOUT(focusedText(pid), email, wait);
    QVERIFY(test::typeWithXTest({QStringLiteral("tap:Return")}));
}

void LocalAccountRunTest::takenPortsGiveWayToFreeOnes()
{
    test::DesktopEnvironment desktop;
    // Another program holds the ports the stand-ins ask for, and the ones another emulator's helpers take by
    // default (its hub 4400 and logging 4500, and the next ones).
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (quint16 port : {authPort, firestorePort, quint16(4400), quint16(4401), quint16(4402), quint16(4500),
                         quint16(4501), quint16(4502)}) {
        auto holder = std::make_unique<QTcpServer>();
        if (holder->listen(QHostAddress::LocalHost, port))
            holders.push_back(std::move(holder));
    }
    QVERIFY(holders.size() >= 2);
    // The user's own services file names a backend but no sign-in service: the local accounts stay, beside it.
    const QString userServices = root->filePath(QStringLiteral("home/.config/tevu/services.json"));
    QFile userFile(userServices);
    QVERIFY(userFile.open(QIODevice::WriteOnly));
    userFile.write(R"({"backendBaseURL": "http://127.0.0.1:9"})");
    userFile.close();

    startRun();
    waitForTevu();
    const QString said = output();
    static const QRegularExpression gaveWay(
        QStringLiteral("port %1 of 127.0.0.1 is taken by another program: the local accounts use port (\\d+)").arg(authPort));
    const QRegularExpressionMatch match = gaveWay.match(said);
    QVERIFY2(match.hasMatch(), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("port %1 of 127.0.0.1 is taken by another program: the local database uses port ")
                               .arg(firestorePort)),
             qPrintable(said));
    const QString usedPort = match.captured(1);

    // tevu is pointed at the stand-ins where they are now, signs up there, and nothing leaves the machine.
    const qint64 pid = tevuPid();
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    QVERIFY(environ.open(QIODevice::ReadOnly));
    QString services;
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("TEVU_SERVICES="))
            services = QString::fromUtf8(entry.mid(14));
    }
    const QString localServices = root->filePath(QStringLiteral("run/tevu/local-services.json"));
    QCOMPARE(services, userServices + u':' + localServices);
    QFile servicesFile(localServices);
    QVERIFY(servicesFile.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(servicesFile.readAll()).object().value(QStringLiteral("firebaseAuthBaseURL")).toString(),
             QStringLiteral("http://127.0.0.1:%1/identitytoolkit.googleapis.com").arg(usedPort));
    signUpInTheWindow(pid, QStringLiteral("second.user@example.com"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(tray->labels().contains(QStringLiteral("    Remaining: 50")), qPrintable(output()), wait);
    QVERIFY2(!output().contains(QLatin1String("The tevu backend is not configured")), qPrintable(output()));
    QVERIFY(tray->click(QStringLiteral("Quit tevu")));
    waitForTheEndOfTheRun();
    QVERIFY2(trace.contains(QStringLiteral("htons(%1)").arg(usedPort).toLatin1()), "the trace saw no sign-in request");
    const QStringList offending = requestsOffLoopback(trace);
    QVERIFY2(offending.isEmpty(), qPrintable(offending.join(u'\n')));
}

void LocalAccountRunTest::standInsThatCannotStartKeepTevuFromStarting()
{
    // The database emulator's Java refuses an option it does not know, and ends at once.
    environment.insert(QStringLiteral("EMU_JAVA_OPTS"), QStringLiteral("-XX:+TevuNoSuchOption"));
    startRun(true);
    QVERIFY2(run->waitForFinished(startWait), qPrintable(output()));
    const QString said = output();
    QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 1, qPrintable(said));
    const QString dataDir = root->filePath(QStringLiteral("home/.local/share/tevu/local-services"));
    QVERIFY2(said.contains(QStringLiteral("the Firestore emulator exited while starting:")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("the local accounts and database could not start; the database's log is ")
                           + dataDir + QStringLiteral("/firestore.log")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("tevu was not started, so that nothing you type goes to hosts you did not choose")),
             qPrintable(said));
    // The Authentication emulator, stopped as the start failed, ends without bash's own notice of a killed job
    // ("scripts/local-services: line N: PID Killed ( cd … node … )") in the terminal.
    static const QRegularExpression jobNotice(QStringLiteral(R"(: line \d+: +\d+ +[A-Z][a-z])"));
    QVERIFY2(!jobNotice.match(said).hasMatch(), qPrintable(said));
    QVERIFY(QFile::exists(dataDir + QStringLiteral("/firestore.log")));

    // tevu never ran, and nothing left the machine.
    const QByteArray recorded = traceOfTheRun();
    static const QRegularExpression tevuStarted(QStringLiteral(R"(execve\("[^"]*/src/app/tevu", .*= 0)"));
    QVERIFY2(!tevuStarted.match(QString::fromUtf8(recorded)).hasMatch(), "tevu was started");
    QVERIFY2(recorded.contains("execve("), "the trace saw no program start");
    const QStringList offending = requestsOffLoopback(recorded);
    QVERIFY2(offending.isEmpty(), qPrintable(offending.join(u'\n')));
    // Nothing of the stand-ins is left running.
    QVERIFY(!QFile::exists(root->filePath(QStringLiteral("run/tevu/local-services/state"))));
}

TEVU_TEST(LocalAccountRunTest)
#include "LocalAccountRunTest.moc"
