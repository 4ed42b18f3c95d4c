// A debugger's stop, as gdb's attach makes it: traces a process, which stops ("t" in /proc), prints
// "stopped", and lets it go on (detached) when its standard input gives a line or ends.
//   tevu_tracer <pid>
#include <cstdio>
#include <cstdlib>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const pid_t pid = pid_t(std::atol(argv[1]));
    if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) {
        std::perror("ptrace");
        return 1;
    }
    int status = 0;
    if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status))
        return 1;
    std::printf("stopped\n");
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
    // Detached without the attach's SIGSTOP: it goes on as before.
    return ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0 ? 0 : 1;
}
