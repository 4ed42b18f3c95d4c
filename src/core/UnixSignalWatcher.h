#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace tevu {

// Turns POSIX signals (SIGTERM, SIGINT) into a Qt signal on the main loop, so that the app can quit
// through its normal shutdown instead of dying inside a signal handler.
class UnixSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};

}  // namespace tevu
