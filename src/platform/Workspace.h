#pragma once

#include <QObject>
#include <QUrl>

namespace tevu {

// The desktop around tevu: the other applications and the handlers of URLs and files.
class Workspace : public QObject {
    Q_OBJECT

public:
    // Opens a web address, a mail link or a file with the user's preferred application. False when no
    // application could be asked to open it.
    virtual bool openURL(const QUrl& url) = 0;
};

}  // namespace tevu
