#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tevu {

namespace {
int pipeFds[2] = {-1, -1};
// The deadline thread learns of the first signal through these, and of the main thread taking it.
int deadlineFds[2] = {-1, -1};
// Written by the main thread once it takes a signal (signal numbers are never 0): the quit begins.
constexpr unsigned char takenByte = 0;

void onSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t written = ::write(pipeFds[1], &byte, 1);
    if (deadlineFds[1] >= 0)
        written = ::write(deadlineFds[1], &byte, 1);
    errno = savedErrno;
}

// Shared with the deadline thread, which may still run while the process exits: never destroyed.
struct LastResort {
    std::mutex mutex;
    std::function<void()> action;
};
LastResort& lastResort()
{
    static auto* shared = new LastResort;
    return *shared;
}

timespec monotonicIn(Duration from)
{
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const auto ms = from.count();
    until.tv_sec += time_t(ms / 1000);
    until.tv_nsec += long(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000L;
    }
    return until;
}

qint64 millisecondsUntil(const timespec& until)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(until.tv_sec - now.tv_sec) * 1000 + (until.tv_nsec - now.tv_nsec) / 1000000L;
}

// Whether the bytes read from the deadline pair say that the main thread took the signal.
bool takenIn(const unsigned char* bytes, ssize_t count)
{
    return std::find(bytes, bytes + std::max<ssize_t>(count, 0), takenByte) != bytes + std::max<ssize_t>(count, 0);
}

// Ends the process unless it ends by itself first: the main thread has `deadline` to take the signal (one
// that does not is stuck), and from the moment it took it, `deadline` to quit. A busy machine may keep the
// main thread a while at what it was doing when the signal came; that is not the quit's time.
[[noreturn]] void endAfter(Duration deadline, bool taken)
{
    timespec until = monotonicIn(deadline);
    while (!taken) {
        const qint64 left = millisecondsUntil(until);
        if (left <= 0)
            break;
        pollfd descriptor{deadlineFds[0], POLLIN, 0};
        if (::poll(&descriptor, 1, int(std::min<qint64>(left, 1000))) <= 0)
            continue;
        unsigned char bytes[16];
        const ssize_t got = ::read(deadlineFds[0], bytes, sizeof bytes);
        if (got == 0)
            break;
        if (takenIn(bytes, got)) {
            taken = true;
            until = monotonicIn(deadline);
        }
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    {
        std::lock_guard lock(lastResort().mutex);
        if (lastResort().action)
            lastResort().action();
    }
    // Straight to the file descriptor: the main thread may be stuck inside the log with its lock held.
    const char* line = UnixSignalWatcher::deadlineLine;
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, std::strlen(line));
    ::_exit(1);
}

void startDeadlineThread(Duration deadline)
{
    if (deadlineFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, deadlineFds) != 0)
        return;
    // The handler must never block: its end of the pair does not.
    ::fcntl(deadlineFds[1], F_SETFL, ::fcntl(deadlineFds[1], F_GETFL) | O_NONBLOCK);
    std::thread([deadline] {
        // Signals go to the other threads, whose handler only writes a byte.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        unsigned char bytes[16];
        ssize_t got = 0;
        while ((got = ::read(deadlineFds[0], bytes, sizeof bytes)) < 0 && errno == EINTR) {
        }
        if (got > 0)
            endAfter(deadline, takenIn(bytes, got));
    }).detach();
}
}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, Duration deadline,
                                     std::function<void()> lastResortAction, QObject* parent)
    : QObject(parent)
{
    if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;
    if (deadline > Duration::zero()) {
        {
            std::lock_guard lock(lastResort().mutex);
            lastResort().action = std::move(lastResortAction);
        }
        startDeadlineThread(deadline);
    }
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipeFds[0], &byte, 1) == 1) {
            // The main thread has got to the signal: the quit's own time starts now.
            if (deadlineFds[1] >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(deadlineFds[1], &takenByte, 1);
            }
            Q_EMIT received(int(byte));
        }
    });
    for (int number : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    std::lock_guard lock(lastResort().mutex);
    lastResort().action = nullptr;
}

}  // namespace tevu
