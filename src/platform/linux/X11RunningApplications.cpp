#include "X11RunningApplications.h"

#include "X11Connection.h"
#include "X11Properties.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSet>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tevu {

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat); 0 when unknown.
quint64 processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces: count from the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// Whether the process has ended but its parent has not collected it yet: it still takes signals (they
// succeed and do nothing), yet there is nothing left to end.
bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// The process as it was when listed: a pidfd signals exactly that process, even once its id is reused.
// Without pidfds (kernels before 5.3) the start time tells a reused id apart.
class ListedProcess final : public ApplicationProcess {
public:
    explicit ListedProcess(qint64 pid) : pid(pid)
    {
#ifdef SYS_pidfd_open
        fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
        if (fd < 0)
            startTime = processStartTime(pid);
    }
    ~ListedProcess() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    ListedProcess(const ListedProcess&) = delete;
    ListedProcess& operator=(const ListedProcess&) = delete;

    bool forceTerminate() override
    {
        // Checked before the signal: an id reused meanwhile is told apart by the pidfd or the start time.
        if (isZombie(pid))
            return false;
#ifdef SYS_pidfd_send_signal
        if (fd >= 0)
            return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
#endif
        if (startTime == 0 || processStartTime(pid) != startTime)
            return false;
        return ::kill(pid_t(pid), SIGKILL) == 0;
    }

private:
    qint64 pid;
    int fd = -1;
    quint64 startTime = 0;
};

QImage themeIcon(const QString& name, int size)
{
    if (name.isEmpty())
        return {};
    const QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
    return icon.isNull() ? QImage() : icon.pixmap(size, size).toImage();
}

}  // namespace

X11RunningApplications::X11RunningApplications(std::shared_ptr<X11Connection> x11) : connection(std::move(x11)) {}

QList<X11RunningApplications::ClientWindow> X11RunningApplications::firstWindowPerProcess(const QList<ClientWindow>& windows,
                                                                                          qint64 ownProcess)
{
    QList<ClientWindow> first;
    QSet<qint64> seen;
    for (const ClientWindow& window : windows) {
        if (!window.inTaskBar || window.processIdentifier <= 0 || window.processIdentifier == ownProcess
            || seen.contains(window.processIdentifier))
            continue;
        seen.insert(window.processIdentifier);
        first << window;
    }
    return first;
}

QString X11RunningApplications::applicationName(const std::optional<DesktopEntry>& entry, const ClientWindow& window)
{
    if (entry && !entry->name.isEmpty())
        return entry->name;
    if (!window.className.isEmpty())
        return window.className;
    return window.title;
}

QList<RegularApplication> X11RunningApplications::regularApplications(int iconSize)
{
    if (!connection)
        return {};
    const x11props::Reader read(*connection);
    QList<ClientWindow> windows;
    for (const unsigned long id : read.windows(connection->rootWindow(), "_NET_CLIENT_LIST")) {
        ClientWindow window;
        window.id = id;
        const std::optional<unsigned long> pid = connection->cardinalProperty(id, "_NET_WM_PID");
        window.processIdentifier = pid ? qint64(*pid) : connection->clientProcess(id).value_or(0);
        window.inTaskBar = read.showsInTaskBar(id);
        read.windowClass(id, &window.instanceName, &window.className);
        window.applicationId = read.text(id, "_GTK_APPLICATION_ID");
        window.title = read.title(id);
        windows << window;
    }

    QList<RegularApplication> applications;
    for (const ClientWindow& window : firstWindowPerProcess(windows, ::getpid())) {
        const QString executable =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(window.processIdentifier)).symLinkTarget();
        const std::optional<DesktopEntry> entry =
            entries.find({window.applicationId, window.className, window.instanceName}, executable);
        RegularApplication application;
        application.processIdentifier = window.processIdentifier;
        application.localizedName = applicationName(entry, window);
        if (entry)
            application.bundleIdentifier = entry->id;
        application.icon = connection->windowIcon(window.id, iconSize);
        if (application.icon.isNull() && entry)
            application.icon = themeIcon(entry->icon, iconSize);
        application.process = std::make_shared<ListedProcess>(window.processIdentifier);
        application.windowTitle = window.title;
        applications << application;
    }
    return applications;
}

}  // namespace tevu
