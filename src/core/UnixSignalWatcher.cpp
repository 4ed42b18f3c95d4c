#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tevu {

namespace {
int pipeFds[2] = {-1, -1};
int deadlineFds[2] = {-1, -1};  // the deadline thread waits on the first signal through these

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

[[noreturn]] void endAfter(Duration deadline)
{
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const auto ms = deadline.count();
    until.tv_sec += time_t(ms / 1000);
    until.tv_nsec += long(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000L;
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
        unsigned char byte = 0;
        ssize_t got = 0;
        while ((got = ::read(deadlineFds[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1)
            endAfter(deadline);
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
        while (::read(pipeFds[0], &byte, 1) == 1)
            Q_EMIT received(int(byte));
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
