// tevu-key-holder <socket> <hold limit in ms> <tevu's process id>: holds the command bar's chord for the tevu
// that started it (its parent), which talks to it over the socket it inherited. See KeyHolder.h.
#include "KeyHolder.h"

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    char* end = nullptr;
    const long socket = std::strtol(argv[1], &end, 10);
    if (*end || socket < 0)
        return 2;
    const long holdLimit = std::strtol(argv[2], &end, 10);
    if (*end || holdLimit <= 0)
        return 2;
    const long owner = std::strtol(argv[3], &end, 10);
    if (*end || owner <= 1)
        return 2;
    // It goes when tevu goes, however tevu ends (the kernel frees the grabs with the connection).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(owner))
        return 1;
    // tevu may be gone when an answer is sent: that ends the loop, not the program.
    std::signal(SIGPIPE, SIG_IGN);

    tevu::KeyHolder holder{int(socket), pid_t(owner), std::chrono::milliseconds(holdLimit)};
    if (!holder.open())
        return 1;
    holder.run();
    return 0;
}
