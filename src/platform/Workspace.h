#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <optional>

namespace tevu {

// An application with a window on the desktop.
struct RunningApplication {
    qint64 processIdentifier = 0;
    // The name a user knows it by.
    QString localizedName;
    // What identifies the application (on Linux its executable's path); empty when it cannot be known.
    QString bundleIdentifier;
    QUrl executableURL;
    // The window system's class of its active window (on X11 the WM_CLASS class).
    QString windowClass;
    // A terminal emulator: a copy or paste chord would reach the program running inside it.
    bool isTerminal = false;
    // The window the application is in front with (for its icon).
    quint64 windowId = 0;

    bool operator==(const RunningApplication& other) const = default;
};

// The panes of the desktop's own settings application that tevu sends the user to.
enum class SettingsPane { microphone, privacy, keyboard };

// The desktop around tevu: the other applications and the handlers of URLs and files.
class Workspace : public QObject {
    Q_OBJECT

public:
    // Opens a web address, a mail link or a file with the user's preferred application. False when no
    // application could be asked to open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Opens the desktop's own settings at a pane. False (and a line in the log) when this desktop has no
    // settings application tevu knows.
    virtual bool openSettingsPane(SettingsPane pane) = 0;

    // The application whose window is active; none when no window is.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application's icon, near the size asked for; null when it has none.
    virtual QImage icon(const RunningApplication& application, int size) = 0;
    // Where the active window lies, in Qt's coordinates (logical pixels, origin at the top-left corner of
    // the virtual desktop, y down); none when no window is active or its geometry cannot be read.
    virtual std::optional<QRect> activeWindowFrame() { return std::nullopt; }

    // tevu's own bundle identifier, to tell its own windows from the others'.
    static QString ownBundleIdentifier();
};

}  // namespace tevu
