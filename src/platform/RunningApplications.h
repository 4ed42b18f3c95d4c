#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tevu {

// A hold on one application's process, taken when the applications were listed: ending it reaches that
// process and never one that took over its id after it ended.
class ApplicationProcess {
public:
    virtual ~ApplicationProcess();
    // Ends the process at once, without asking it. False when it could not be signalled (it is gone, or it
    // belongs to another user).
    virtual bool forceTerminate() = 0;
};

// A running application the user works with: one that shows a window in the task bar.
struct RegularApplication {
    qint64 processIdentifier = 0;
    // The name the user knows it by; empty when nothing names it.
    QString localizedName;
    // What identifies the application (on Linux the id of its desktop entry); empty when it has none.
    QString bundleIdentifier;
    // Null when it has none.
    QImage icon;
    std::shared_ptr<ApplicationProcess> process;
    // The title of its window in front (the first the window manager lists); empty when it has none.
    QString windowTitle = {};
};

// The applications running on the desktop.
class RunningApplications : public QObject {
    Q_OBJECT

public:
    // The regular applications running now, one entry per process, tevu itself left out; icons near
    // iconSize pixels. In no particular order.
    virtual QList<RegularApplication> regularApplications(int iconSize) = 0;
};

}  // namespace tevu
