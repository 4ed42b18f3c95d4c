/*
 * Answers the desktop questions of Workspace on Linux: URLs go to Qt's desktop services, settings
 * panes to a command chosen from $XDG_CURRENT_DESKTOP, and everything about the frontmost window
 * to the shared X11Connection. frontmostApplication combines the window manager's pid hint,
 * WM_CLASS and the process's /proc entry; icon and activeWindowFrame ask the X server about the
 * active window. Without a connection the window methods answer none or an empty image.
 */
#include "DesktopWorkspace.h"

#include "X11Connection.h"

#include "core/Log.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace tevu {

namespace {
// Terminal emulators by their window class, lower-cased: a copy or paste chord would reach the program
// running inside them (Ctrl+C interrupts it).
const QStringList terminalClasses = {
    QStringLiteral("xterm"),          QStringLiteral("uxterm"),           QStringLiteral("rxvt"),
    QStringLiteral("urxvt"),          QStringLiteral("rxvt-unicode"),     QStringLiteral("gnome-terminal"),
    QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"), QStringLiteral("org.gnome.console"),
    QStringLiteral("kgx"),            QStringLiteral("konsole"),          QStringLiteral("org.kde.konsole"),
    QStringLiteral("xfce4-terminal"), QStringLiteral("terminator"),       QStringLiteral("tilix"),
    QStringLiteral("com.gexperts.tilix"), QStringLiteral("alacritty"),    QStringLiteral("kitty"),
    QStringLiteral("st"),             QStringLiteral("st-256color"),      QStringLiteral("foot"),
    QStringLiteral("footclient"),     QStringLiteral("wezterm"),          QStringLiteral("org.wezfurlong.wezterm"),
    QStringLiteral("lxterminal"),     QStringLiteral("mate-terminal"),    QStringLiteral("qterminal"),
    QStringLiteral("sakura"),         QStringLiteral("terminology"),      QStringLiteral("eterm"),
    QStringLiteral("guake"),          QStringLiteral("tilda"),            QStringLiteral("yakuake"),
    QStringLiteral("cool-retro-term"), QStringLiteral("termite"),         QStringLiteral("ghostty"),
    QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("deepin-terminal"), QStringLiteral("terminal"),
};
}  // namespace

DesktopWorkspace::DesktopWorkspace(std::shared_ptr<X11Connection> x11) : connection(std::move(x11)) {}

bool DesktopWorkspace::openURL(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

std::optional<QStringList> DesktopWorkspace::settingsCommand(const QString& currentDesktop, SettingsPane pane,
                                                            const std::function<bool(const QString&)>& installed)
{
    // The variable is a colon-separated list: "ubuntu:GNOME" gives UBUNTU and GNOME and takes the
    // GNOME branch, which is tried before KDE.
    const QStringList desktops = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("GNOME")) || desktops.contains(QStringLiteral("UNITY"))) {
        if (!installed(QStringLiteral("gnome-control-center")))
            return std::nullopt;
        // Linux has no per-application microphone switch: the sound panel chooses the input.
        static const char* const panels[] = {"sound", "universal-access", "keyboard"};
        // panels, modules and the names in openSettingsPane are all indexed by int(pane), so their
        // order must follow the SettingsPane enumerators and int(pane) must be 0, 1 or 2.
        return QStringList{QStringLiteral("gnome-control-center"), QString::fromLatin1(panels[int(pane)])};
    }
    if (desktops.contains(QStringLiteral("KDE"))) {
        static const char* const modules[] = {"kcm_pulseaudio", "kcm_access", "kcm_keyboard"};
        // systemsettings is tried before systemsettings5; with neither installed the KDE case ends
        // in none.
        for (const QString& program : {QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")}) {
            if (installed(program))
                return QStringList{program, QString::fromLatin1(modules[int(pane)])};
        }
    }
    return std::nullopt;
}

bool DesktopWorkspace::openSettingsPane(SettingsPane pane)
{
    static const char* const names[] = {"sound", "accessibility", "keyboard"};
    const std::optional<QStringList> command =
        settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), pane, [](const QString& program) {
            return !QStandardPaths::findExecutable(program).isEmpty();
        });
    // No known command and a failed start end alike: one log line naming the pane, e.g. "open its
    // keyboard settings yourself", and false.
    if (!command || !QProcess::startDetached(command->first(), command->mid(1))) {
        log(noSettingsLine.arg(QString::fromLatin1(names[int(pane)])));
        return false;
    }
    return true;
}

bool DesktopWorkspace::isTerminalClass(const QString& windowClass)
{
    return terminalClasses.contains(windowClass.toLower());
}

std::optional<RunningApplication> DesktopWorkspace::frontmostApplication()
{
    if (!connection)
        return std::nullopt;
    const unsigned long window = connection->activeWindow();
    if (window == None)
        return std::nullopt;
    RunningApplication application;
    application.windowId = window;
    const std::optional<unsigned long> pid = connection->cardinalProperty(window, "_NET_WM_PID");
    // _NET_WM_PID is set by the client and may be absent; clientProcess is asked next, and 0 means
    // unknown, which skips the /proc reads below.
    application.processIdentifier = pid ? qint64(*pid) : connection->clientProcess(window).value_or(0);

    QString name;
    XClassHint hint{nullptr, nullptr};
    // XGetClassHint returns nonzero on success with both strings allocated by Xlib, hence the
    // XFree calls; on failure name and windowClass stay empty.
    if (XGetClassHint(connection->display(), window, &hint)) {
        name = QString::fromLocal8Bit(hint.res_name);
        application.windowClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    application.isTerminal = isTerminalClass(name) || isTerminalClass(application.windowClass);

    if (application.processIdentifier > 0) {
        // For pid 1234 this is "/proc/1234/": exe links to the executable, and comm holds the
        // process name with a trailing newline, hence trimmed().
        const QString proc = QStringLiteral("/proc/%1/").arg(application.processIdentifier);
        const QString executable = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
        if (!executable.isEmpty()) {
            application.bundleIdentifier = executable;
            application.executableURL = QUrl::fromLocalFile(executable);
            application.localizedName = QFileInfo(executable).fileName();
        } else {
            // When exe cannot be resolved only comm's name is known; bundleIdentifier and
            // executableURL stay empty.
            QFile comm(proc + QStringLiteral("comm"));
            if (comm.open(QIODevice::ReadOnly))
                application.localizedName = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
    }
    // A known window class overrides whichever name /proc gave.
    if (!application.windowClass.isEmpty())
        application.localizedName = application.windowClass;
    return application;
}

QImage DesktopWorkspace::icon(const RunningApplication& application, int size)
{
    if (!connection || application.windowId == 0)
        return {};
    return connection->windowIcon(application.windowId, size);
}

std::optional<QRect> DesktopWorkspace::activeWindowFrame()
{
    if (!connection)
        return std::nullopt;
    const unsigned long window = connection->activeWindow();
    if (window == None)
        return std::nullopt;
    Display* display = connection->display();
    XWindowAttributes attributes{};
    // A window that vanished meanwhile fails here (the connection's error handler ignores the error).
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = None;
    // Translating the window's (0,0) gives its inner top-left in root coordinates; the attributes'
    // width and height likewise leave out the border and the manager's frame.
    if (!XTranslateCoordinates(display, window, connection->rootWindow(), 0, 0, &rootX, &rootY, &child))
        return std::nullopt;
    // The server counts device pixels; Qt's coordinates are logical ones.
    const QScreen* primary = QGuiApplication::primaryScreen();
    // One ratio, the primary screen's, serves the whole desktop. With ratio 2, x 200 and width 801
    // device pixels give x 100 and width 400.5, and toAlignedRect widens that to the enclosing
    // integer rectangle, width 401.
    const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
    return QRectF(rootX / ratio, rootY / ratio, attributes.width / ratio, attributes.height / ratio).toAlignedRect();
}

}  // namespace tevu
