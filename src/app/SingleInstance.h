#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tevu {

// One tevu per user and profile: a later start finds the running one through a local socket in the user's
// private runtime folder, asks it to show itself and leaves. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket of the profile whose preferences live in preferencesFile.
    static QString socketPathFor(const QString& preferencesFile);

    explicit SingleInstance(QString socketPath);
    ~SingleInstance() override;

    // Asks the running tevu to show itself; false when none answers, and then this one listens in its place.
    // Two starts at the same moment agree on one of them.
    bool handOverToRunningInstance();

    static inline const QByteArray showRequest = QByteArrayLiteral("show\n");

Q_SIGNALS:
    // Another start asked this tevu to show itself.
    void showRequested();

private:
    bool askToShow();
    bool listen();

    QString path;
    std::unique_ptr<QLocalServer> server;
};

}  // namespace tevu
