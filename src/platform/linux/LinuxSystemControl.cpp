/*
 * Carries out desktop actions on Linux and answers each through its Done callback: no value on
 * success, or a message on failure. Most actions send a D-Bus call through callAsync or start a
 * helper program through runProgram, then answer from that call's completion. Several chain a
 * second step off the first answer, such as reading a setting and then writing its opposite, or
 * sending a list of calls one after another. Both helpers parent their watcher or process to this
 * object, so work still pending when it is destroyed goes with it. cleanableFolders and
 * flushResolverCache answer synchronously instead.
 */
#include "LinuxSystemControl.h"

#include "X11Connection.h"
#include "X11Properties.h"
#include "core/Environment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace tevu {

using namespace std::chrono_literals;

// cleanableFolders adds these to the keep list of every folder it returns, so a clean-up leaves
// entries with these names in place.
const QStringList LinuxSystemControl::protectedNames = {
    QStringLiteral("org.swift.swiftpm"), QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("com.apple.nsurlsessiond")};

namespace {

// Unmounting flushes what is still being written: it may take a while.
constexpr int callTimeoutMs = 60000;
// Limit for the blocking resolvectl run in flushResolverCache, which holds up its caller
// meanwhile; past it the process is killed.
constexpr int resolverTimeoutMs = 10000;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// These bare bus names also serve as interface prefixes (login1 + ".Manager", udisks + ".Drive"),
// so each must stay exactly the service name.
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
const QString bluez = QStringLiteral("org.bluez");
const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
// The standard interface whose Get and Set methods the property helpers below build calls for.
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The service is not there at all (rather than refusing).
bool unreachable(const QDBusMessage& reply)
{
    // Matching on the suffix lets errors from any namespace with these names count as an absent
    // service; every other error is treated as a refusal by a running service.
    const QString name = reply.errorName();
    return name.endsWith(QLatin1String(".ServiceUnknown")) || name.endsWith(QLatin1String(".NameHasNoOwner"))
           || name.endsWith(QLatin1String(".Disconnected")) || name.endsWith(QLatin1String(".NoServer"))
           || name.endsWith(QLatin1String(".ServiceNotFound"));
}

bool failed(const QDBusMessage& reply)
{
    // An error reply and the invalid message left by a timeout both count as failure; only a
    // method reply succeeds.
    return reply.type() != QDBusMessage::ReplyMessage;
}

QString sentence(const QString& text)
{
    // For example "gio: no such file" becomes "gio: no such file.", "Failed." stays as it is, and
    // blank text stays empty rather than turning into ".".
    QString result = text.trimmed();
    if (!result.isEmpty() && !result.endsWith(u'.'))
        result += u'.';
    return result;
}

// Calls answer once with the reply. Because the watcher and the connection both use context,
// destroying context first also destroys the watcher, and answer is then never called.
void callAsync(QDBusConnection bus, const QDBusMessage& message, QObject* context,
               std::function<void(const QDBusMessage&)> answer)
{
    // The 60-second limit applies to every call sent through here, not only to the unmounts it was
    // sized for.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, callTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answer = std::move(answer)] {
        // deleteLater is needed because the watcher is still emitting finished; its reply is read
        // before the deferred deletion runs.
        watcher->deleteLater();
        answer(watcher->reply());
    });
}

QDBusMessage getDBusProperty(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    // Only builds the message; its arguments are the interface name followed by the property name.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

QDBusMessage setDBusProperty(const QString& service, const QString& path, const QString& interface, const QString& name,
                         const QVariant& value)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Set"));
    // Set expects a variant argument, so the value is wrapped in a QDBusVariant rather than sent
    // as a bare bool.
    call << interface << name << QVariant::fromValue(QDBusVariant(value));
    return call;
}

QVariant propertyValue(const QDBusMessage& reply)
{
    // Get answers with a single variant, and this unwraps it. An empty reply gives an invalid
    // QVariant, which toBool reads as false.
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
}

ManagedObjects managedObjects(const QDBusMessage& reply)
{
    // qdbus_cast can only demarshal the nested a{oa{sa{sv}}} reply of GetManagedObjects once both
    // map types are registered; the static initializer registers them once, on first use.
    static const bool registered = [] {
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);
    if (reply.arguments().isEmpty())
        return {};
    return qdbus_cast<ManagedObjects>(reply.arguments().first());
}

// A list of byte strings inside a property map (UDisks2's MountPoints, aay).
QList<QByteArray> byteStrings(const QVariant& value)
{
    // Inside a demarshalled property map the value can still be a raw QDBusArgument, which needs
    // qdbus_cast; otherwise it already holds the list.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QByteArray>>(value.value<QDBusArgument>());
    return value.value<QList<QByteArray>>();
}

// With its defaults (not started, exit code -1) this describes a program that never ran.
// runProgram passes exactly that when the program is missing or cannot launch.
struct ProgramResult {
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QString errorLine;

    // Only a normal exit with status 0 succeeds. A crash is recorded as exit code -1, so it fails.
    bool succeeded() const { return started && exitCode == 0; }
};

// Runs a program with its arguments (never through a shell) and hands back what it did.
void runProgram(QObject* context, const QString& program, const QStringList& arguments,
                std::function<void(const ProgramResult&)> done)
{
    // Searches PATH. An empty result is reported as "not installed" through a default
    // ProgramResult.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        // Answers on a later scheduler turn rather than at once, so done never runs before
        // runProgram returns, just as on the asynchronous path.
        env().scheduler->after(0ms, context, [done = std::move(done)] { done({}); });
        return;
    }
    auto* process = new QProcess(context);
    // finished and errorOccurred can both reach finish. The shared flag ensures done runs once and
    // the process is deleted once.
    auto finished = std::make_shared<bool>(false);
    const auto finish = [process, finished, done = std::move(done)](ProgramResult result) {
        if (*finished)
            return;
        *finished = true;
        // All of stdout is kept because toggleDarkMode and restartFileManager parse it. Of stderr,
        // only the trimmed first line is kept, for failure messages.
        result.output = process->readAllStandardOutput();
        result.errorLine = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().section(u'\n', 0, 0);
        process->deleteLater();
        done(result);
    };
    QObject::connect(process, &QProcess::finished, context, [process, finish](int exitCode, QProcess::ExitStatus status) {
        // A crash becomes exit code -1, so succeeded is false even if the reported code was 0.
        finish({true, status == QProcess::NormalExit ? exitCode : -1, {}, {}});
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
        // A process that never started emits no finished, so only FailedToStart ends the run here;
        // other errors are left to the finished handler.
        if (error == QProcess::FailedToStart)
            finish({});
    });
    process->start(path, arguments);
}

QString programFailure(const QString& program, const ProgramResult& result)
{
    // Three wordings: "gio is not installed.", the first stderr line such as "gio: Operation not
    // supported.", or, with an empty stderr, "gio ended with status 2.".
    if (!result.started)
        return program + QStringLiteral(" is not installed.");
    return sentence(result.errorLine.isEmpty() ? QStringLiteral("%1 ended with status %2").arg(program).arg(result.exitCode)
                                               : program + QStringLiteral(": ") + result.errorLine);
}

// The folder when the user alone may write into it: never one shared with other users (/tmp).
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    // stat follows symlinks. Anything that is not a directory fails.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The directory must belong to the current user and have no group or other write bit. Mode
    // 0700 passes; 0775 fails, and so does the root-owned /tmp.
    return info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset or relative value falls back to a folder under home; for example, with
    // XDG_STATE_HOME unset this gives "$HOME/.local/state".
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + fallbackUnderHome;
}

}  // namespace

// connection may be null when there is no X11 display; toggleShowDesktop checks for that before
// using it.
LinuxSystemControl::LinuxSystemControl(std::shared_ptr<X11Connection> x11) : connection(std::move(x11)) {}

void LinuxSystemControl::perform(SystemAction action, Done done)
{
    switch (action) {
    case SystemAction::sleep:
        return sleep(std::move(done));
    case SystemAction::lockScreen:
        return lockScreen(std::move(done));
    case SystemAction::emptyTrash:
        // Emptying the trash is a single gio run with no follow-up, so it is handled inline rather
        // than in its own method.
        return runProgram(this, QStringLiteral("gio"), {QStringLiteral("trash"), QStringLiteral("--empty")},
                          [done = std::move(done)](const ProgramResult& result) {
                              done(result.succeeded() ? std::nullopt
                                                      : std::optional(programFailure(QStringLiteral("gio"), result)));
                          });
    case SystemAction::toggleDarkMode:
        return toggleDarkMode(std::move(done));
    case SystemAction::ejectRemovableDisks:
        return ejectRemovableDisks(std::move(done));
    case SystemAction::toggleShowDesktop:
        return toggleShowDesktop(std::move(done));
    case SystemAction::toggleBluetooth:
        return toggleBluetooth(std::move(done));
    case SystemAction::toggleWifi:
        return toggleWifi(std::move(done));
    case SystemAction::restartFileManager:
        return restartFileManager(std::move(done));
    case SystemAction::startScreenSaver:
        return startScreenSaver(std::move(done));
    }
}

void LinuxSystemControl::sleep(Done done)
{
    QDBusMessage suspend = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                          login1 + QStringLiteral(".Manager"), QStringLiteral("Suspend"));
    suspend << true;  // interactive: the desktop may ask the user for permission
    // On the system bus. unreachable separates a missing logind from a refusal, and the refusal's
    // error text is passed on to the user.
    callAsync(QDBusConnection::systemBus(), suspend, this, [done](const QDBusMessage& reply) {
        if (!failed(reply))
            return done(std::nullopt);
        done(unreachable(reply) ? QStringLiteral("The login manager (logind) is not running.")
                                : sentence(QStringLiteral("The login manager refused to suspend: ") + reply.errorMessage()));
    });
}

void LinuxSystemControl::lockScreen(Done done)
{
    // The session bus Lock is tried first. Any failure, not only a missing service, falls through
    // to loginctl lock-session.
    const QDBusMessage lock = QDBusMessage::createMethodCall(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                             screenSaver, QStringLiteral("Lock"));
    callAsync(QDBusConnection::sessionBus(), lock, this, [this, done](const QDBusMessage& reply) {
        if (!failed(reply))
            return done(std::nullopt);
        // Without a screen saver service, logind tells the session's locker to lock.
        runProgram(this, QStringLiteral("loginctl"), {QStringLiteral("lock-session")}, [done](const ProgramResult& result) {
            done(result.succeeded() ? std::nullopt
                                    : std::optional(QStringLiteral("No screen saver service is running, and ")
                                                    + programFailure(QStringLiteral("loginctl"), result)));
        });
    });
}

void LinuxSystemControl::toggleDarkMode(Done done)
{
    // Schema and key. gsettings get prints the value in quoted form, such as 'prefer-dark', which
    // is why the test below uses contains rather than equality.
    const QStringList key = {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")};
    runProgram(this, QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + key,
               [this, done, key](const ProgramResult& current) {
                   // A run that started but failed means gsettings is present without this schema
                   // or key; a run that never started is reported as not installed.
                   if (!current.succeeded())
                       return done(current.started ? QStringLiteral("The desktop has no colour-scheme setting "
                                                                    "(org.gnome.desktop.interface color-scheme).")
                                                   : programFailure(QStringLiteral("gsettings"), current));
                   const bool dark = current.output.contains("prefer-dark");
                   // "prefer-dark" becomes "default"; every other value, including "prefer-light",
                   // becomes "prefer-dark".
                   const QString next = dark ? QStringLiteral("default") : QStringLiteral("prefer-dark");
                   // + binds tighter than <<, so the arguments are "set", schema, key, new value.
                   runProgram(this, QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + key << next,
                              [done](const ProgramResult& set) {
                                  done(set.succeeded() ? std::nullopt
                                                       : std::optional(programFailure(QStringLiteral("gsettings"), set)));
                              });
               });
}

void LinuxSystemControl::ejectRemovableDisks(Done done)
{
    // Builds the whole call list from one GetManagedObjects snapshot, then sends the calls one at
    // a time. Each call is sent only after the previous one has answered.
    const QDBusMessage list = QDBusMessage::createMethodCall(udisks, QStringLiteral("/org/freedesktop/UDisks2"),
                                                             QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                             QStringLiteral("GetManagedObjects"));
    callAsync(QDBusConnection::systemBus(), list, this, [this, done](const QDBusMessage& reply) {
        if (failed(reply))
            return done(unreachable(reply) ? QStringLiteral("The disk service (UDisks2) is not running.")
                                           : sentence(QStringLiteral("The disk service did not answer: ") + reply.errorMessage()));
        const ManagedObjects objects = managedObjects(reply);
        const QString driveInterface = udisks + QStringLiteral(".Drive");
        const QString blockInterface = udisks + QStringLiteral(".Block");
        const QString filesystemInterface = udisks + QStringLiteral(".Filesystem");

        // The calls, one drive after the other: unmount its mounted file systems, then eject it (or switch
        // it off when it has no media to eject).
        QList<QDBusMessage> calls;
        // Only objects with the Drive interface and Removable or Ejectable set are handled. For
        // each, the inner loop finds its block devices through their Drive property.
        for (auto drive = objects.begin(); drive != objects.end(); ++drive) {
            const QVariantMap properties = drive.value().value(driveInterface);
            if (properties.isEmpty()
                || !(properties.value(QStringLiteral("Removable")).toBool() || properties.value(QStringLiteral("Ejectable")).toBool()))
                continue;
            QList<QDBusMessage> unmounts;
            for (auto block = objects.begin(); block != objects.end(); ++block) {
                const QVariantMap blockProperties = block.value().value(blockInterface);
                // A block is skipped when it belongs to another drive, is marked HintSystem, has
                // no file system, or has no mount point. Only mounted file systems get an Unmount.
                if (blockProperties.value(QStringLiteral("Drive")).value<QDBusObjectPath>() != drive.key()
                    || blockProperties.value(QStringLiteral("HintSystem")).toBool()
                    || !block.value().contains(filesystemInterface)
                    || byteStrings(block.value().value(filesystemInterface).value(QStringLiteral("MountPoints"))).isEmpty())
                    continue;
                QDBusMessage unmount = QDBusMessage::createMethodCall(udisks, block.key().path(), filesystemInterface,
                                                                      QStringLiteral("Unmount"));
                // Unmount, Eject and PowerOff each take an options dictionary; an empty one asks
                // for the defaults.
                unmount << QVariantMap();
                unmounts << unmount;
            }
            // A drive with nothing mounted is left untouched: it is neither ejected nor powered
            // off.
            if (unmounts.isEmpty())
                continue;
            const bool ejectable = properties.value(QStringLiteral("Ejectable")).toBool();
            // A drive that can neither eject nor power off still has its file systems unmounted.
            if (!ejectable && !properties.value(QStringLiteral("CanPowerOff")).toBool()) {
                calls << unmounts;
                continue;
            }
            // Eject is preferred when both are possible. For example, a stick with two mounted
            // partitions that can power off but not eject yields Unmount, Unmount, PowerOff, in
            // that order.
            QDBusMessage release = QDBusMessage::createMethodCall(udisks, drive.key().path(), driveInterface,
                                                                  ejectable ? QStringLiteral("Eject") : QStringLiteral("PowerOff"));
            release << QVariantMap();
            calls << unmounts << release;
        }
        // next holds a function that captures next itself, so the chain owns itself between calls.
        // Each reply runs the next step.
        auto remaining = std::make_shared<QList<QDBusMessage>>(calls);
        auto failures = std::make_shared<QStringList>();
        auto next = std::make_shared<std::function<void()>>();
        *next = [this, remaining, failures, next, done] {
            // A failure does not stop the chain: it is recorded and the remaining calls still go
            // out, including the drive's release after a failed unmount. With no calls at all,
            // done reports success on the first step.
            if (remaining->isEmpty()) {
                *next = nullptr;  // the chain held itself
                return done(failures->isEmpty() ? std::nullopt
                                                : std::optional(sentence(failures->join(QStringLiteral("; ")))));
            }
            const QDBusMessage call = remaining->takeFirst();
            // The reply handler captures next, which keeps the chain alive while a call is in
            // flight.
            callAsync(QDBusConnection::systemBus(), call, this, [call, failures, next](const QDBusMessage& reply) {
                if (failed(reply))
                    *failures << QStringLiteral("%1 of %2 failed: %3").arg(call.member(), call.path(), reply.errorMessage());
                (*next)();
            });
        };
        (*next)();
    });
}

void LinuxSystemControl::toggleShowDesktop(Done done)
{
    // The X11 work happens synchronously here; the answer goes through the scheduler so that done
    // never runs inside perform itself.
    std::optional<QString> failure;
    if (!connection) {
        failure = QStringLiteral("There is no X11 display to show.");
    } else {
        const x11props::Reader read(*connection);
        // Nothing is sent unless the window manager lists _NET_SHOWING_DESKTOP in the root
        // window's _NET_SUPPORTED.
        if (!read.hasAtom(read.atoms(connection->rootWindow(), "_NET_SUPPORTED"), "_NET_SHOWING_DESKTOP")) {
            failure = QStringLiteral("The window manager cannot show the desktop.");
        } else {
            const QList<unsigned long> showing = read.cardinals(connection->rootWindow(), "_NET_SHOWING_DESKTOP");
            // A missing property or 0 asks to show the desktop (1); any other value asks to stop
            // (0).
            const long show = showing.isEmpty() || showing.first() == 0 ? 1 : 0;
            x11props::sendRootMessage(*connection, connection->rootWindow(), "_NET_SHOWING_DESKTOP", {show, 0, 0, 0, 0});
        }
    }
    // failure is empty on success, so done receives no message.
    env().scheduler->after(0ms, this, [done, failure] { done(failure); });
}

void LinuxSystemControl::toggleBluetooth(Done done)
{
    const QDBusMessage list = QDBusMessage::createMethodCall(bluez, QStringLiteral("/"),
                                                             QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                             QStringLiteral("GetManagedObjects"));
    callAsync(QDBusConnection::systemBus(), list, this, [this, done](const QDBusMessage& reply) {
        if (failed(reply))
            return done(unreachable(reply) ? QStringLiteral("No Bluetooth service (BlueZ) is running.")
                                           : sentence(QStringLiteral("The Bluetooth service did not answer: ") + reply.errorMessage()));
        const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
        const ManagedObjects objects = managedObjects(reply);
        // Only the first adapter in the map's key order is toggled; any others keep their state.
        for (auto object = objects.begin(); object != objects.end(); ++object) {
            if (!object.value().contains(adapterInterface))
                continue;
            // Powered now: switch it off; off or unknown: switch it on.
            const bool on = !object.value().value(adapterInterface).value(QStringLiteral("Powered")).toBool();
            callAsync(QDBusConnection::systemBus(),
                      setDBusProperty(bluez, object.key().path(), adapterInterface, QStringLiteral("Powered"), on), this,
                      [done, on](const QDBusMessage& set) {
                          done(failed(set) ? std::optional(sentence(QStringLiteral("Bluetooth could not be switched %1: %2")
                                                                        .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                                                                             set.errorMessage())))
                                           : std::nullopt);
                      });
            // After the first adapter, done comes only from the Set reply. Leaving the loop any
            // other way would also report "no adapter".
            return;
        }
        // Reached only when no managed object carries the Adapter1 interface.
        done(QStringLiteral("No Bluetooth adapter was found."));
    });
}

void LinuxSystemControl::toggleWifi(Done done)
{
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    const QString property = QStringLiteral("WirelessEnabled");
    // Reads WirelessEnabled from NetworkManager and then writes its opposite, both on the system
    // bus.
    callAsync(QDBusConnection::systemBus(), getDBusProperty(networkManager, path, networkManager, property), this,
              [this, done, path, property](const QDBusMessage& reply) {
                  if (failed(reply))
                      return done(unreachable(reply) ? QStringLiteral("NetworkManager is not running.")
                                                     : sentence(QStringLiteral("NetworkManager did not answer: ") + reply.errorMessage()));
                  // A reply without a value reads as false, so in that case Wi-Fi is switched on.
                  const bool on = !propertyValue(reply).toBool();
                  callAsync(QDBusConnection::systemBus(), setDBusProperty(networkManager, path, networkManager, property, on),
                            this, [done, on](const QDBusMessage& set) {
                                done(failed(set) ? std::optional(sentence(QStringLiteral("Wi-Fi could not be switched %1: %2")
                                                                              .arg(on ? QStringLiteral("on") : QStringLiteral("off"),
                                                                                   set.errorMessage())))
                                                 : std::nullopt);
                            });
              });
}

void LinuxSystemControl::restartFileManager(Done done)
{
    // Asks which desktop entry handles folders, finds the entry's command line, ends the user's
    // running copies of its program and starts it again.
    runProgram(this, QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")},
               [this, done](const ProgramResult& query) {
                   const QString id = QString::fromUtf8(query.output).trimmed();
                   // If xdg-mime ran but printed nothing, or failed, no default is reported as
                   // set.
                   if (!query.succeeded() || id.isEmpty())
                       return done(query.started ? QStringLiteral("No default file manager is set.")
                                                 : programFailure(QStringLiteral("xdg-mime"), query));
                   const std::optional<DesktopEntry> entry = entries.byId(id);
                   const QStringList command = entry ? entry->commandLine().value_or(QStringList()) : QStringList();
                   // The first word of the command line names the program. Names are looked up in
                   // PATH, and an unknown entry or an empty command line ends here.
                   const QString program = command.isEmpty() ? QString() : QStandardPaths::findExecutable(command.first());
                   if (program.isEmpty())
                       return done(sentence(QStringLiteral("The file manager %1 cannot be found").arg(id)));

                   // Ends this user's running copies of it, then starts it again a second later.
                   const QString executable = QFileInfo(program).canonicalFilePath();
                   for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                       bool number = false;
                       const qint64 pid = name.toLongLong(&number);
                       const QFileInfo process(QStringLiteral("/proc/") + name);
                       // Only numeric /proc entries are processes. One is signalled only if it is
                       // owned by this user, is not this process, and runs the same executable.
                       if (number && pid != ::getpid() && process.ownerId() == ::getuid()
                           && QFileInfo(process.filePath() + QStringLiteral("/exe")).canonicalFilePath() == executable)
                           ::kill(pid_t(pid), SIGTERM);
                   }
                   // The arguments are the rest of the desktop entry's command line, after the
                   // program.
                   const QStringList arguments = command.mid(1);
                   // The one-second wait gives the terminated copies time to exit. startDetached
                   // runs the new copy outside this process.
                   env().scheduler->after(1s, this, [done, program, arguments] {
                       done(QProcess::startDetached(program, arguments)
                                ? std::nullopt
                                : std::optional(QStringLiteral("The file manager could not be started again.")));
                   });
               });
}

void LinuxSystemControl::startScreenSaver(Done done)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                           screenSaver, QStringLiteral("SetActive"));
    // SetActive(true) on the session bus, at the standard screen saver path.
    activate << true;
    callAsync(QDBusConnection::sessionBus(), activate, this, [done](const QDBusMessage& reply) {
        if (failed(reply))
            return done(unreachable(reply) ? QStringLiteral("No screen saver service (org.freedesktop.ScreenSaver) is running.")
                                           : sentence(QStringLiteral("The screen saver service refused: ") + reply.errorMessage()));
        const QList<QVariant> answer = reply.arguments();
        // An explicit false in the reply counts as failure; a reply without arguments counts as
        // success.
        done(!answer.isEmpty() && !answer.first().toBool()
                 ? std::optional(QStringLiteral("The screen saver service would not start the screen saver."))
                 : std::nullopt);
    });
}

// Returns up to three folders, each only when it exists: the cache root, a private temporary
// folder, and the user's log folder. Each folder's keep list holds protectedNames.
QList<CleanableFolder> LinuxSystemControl::cleanableFolders() const
{
    QList<CleanableFolder> folders;
    const QFileInfo ownCache(env().paths->cacheDir());
    // absolutePath gives the parent of the program's own cache folder. For a cache at
    // ~/.cache/app, "~/.cache" is cleaned and "app" is added to the keep list.
    const QString cache = ownCache.absolutePath();
    if (QFileInfo(cache).isDir())
        folders << CleanableFolder{cache, QStringLiteral("the cache folder"), protectedNames + QStringList{ownCache.fileName()}};

    // The user's own temporary folder only ($TMPDIR pointing at a private one): /tmp is every program's.
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    if (!temp.isEmpty() && temp != QLatin1String("/tmp") && temp != QLatin1String("/var/tmp") && isPrivateFolder(temp)) {
        QStringList keep = protectedNames;
        const QFileInfo ownTemp(env().paths->privateTempDir());
        // The program's private temp folder is kept only when it lies directly inside this folder.
        if (QDir(ownTemp.absolutePath()).canonicalPath() == temp)
            keep << ownTemp.fileName();
        folders << CleanableFolder{temp, QStringLiteral("the temporary folder"), keep};
    }

    // $XDG_STATE_HOME/log, or ~/.local/state/log when the variable is unset or relative.
    const QString logs = xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/log");
    if (QFileInfo(logs).isDir())
        folders << CleanableFolder{logs, QStringLiteral("the log folder"), protectedNames};
    return folders;
}

ResolverFlush LinuxSystemControl::flushResolverCache()
{
    // Only systemd-resolved keeps a cache that resolvectl flushes; it runs when its folder exists.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("resolvectl"));
    // Without resolvectl or resolved's runtime folder this returns a default ResolverFlush. Every
    // other return sets the first member to true, with no message or an error text.
    if (program.isEmpty() || !QFileInfo(QStringLiteral("/run/systemd/resolve")).isDir())
        return {};
    QProcess process;
    process.start(program, {QStringLiteral("flush-caches")});
    // Blocks for up to 10 seconds. On timeout the process is killed and reaped for up to one more
    // second.
    if (!process.waitForFinished(resolverTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {true, QStringLiteral("resolvectl did not finish")};
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {true, std::nullopt};
    // The message is the first stderr line, or the exit status when stderr is empty.
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', 0, 0);
    return {true, error.isEmpty() ? QStringLiteral("resolvectl ended with status %1").arg(process.exitCode()) : error};
}

}  // namespace tevu
