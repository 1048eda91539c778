// child_peak PEAK_FILE PROGRAM [ARGUMENTS...]
// Runs the program and writes its peak resident size in KiB to PEAK_FILE; it
// ends as the program ended (the same exit status, or the same signal).
//
// The tests start the programs whose memory they measure through this small
// process: a child started straight from a test process inherits that
// process's peak in its resource usage (exec keeps the high-water mark of the
// memory it replaces, and a fork copies it), so a suite that had grown large
// would see its own peak in every child.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: child_peak PEAK_FILE PROGRAM [ARGUMENTS...]\n");
        return 125;
    }
    const pid_t pid = fork();
    if (pid < 0) return 126;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited != pid) return 126;
    if (FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%ld\n", usage.ru_maxrss);
        std::fclose(f);
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
