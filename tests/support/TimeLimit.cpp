/*
 * Forks a child that runs the check under an alarm and pipes its failure text back; the parent
 * reads it all, reaps the child and reports a fatal signal instead of any text.
 */
#include "TimeLimit.h"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

std::string runWithTimeLimit(int seconds, const std::function<std::string()>& check)
{
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        close(fds[0]);
        // SIGALRM's default action ends the process: the limit holds even
        // when the check blocks in a system call.
        alarm(static_cast<unsigned>(seconds));
        const std::string failures = check();
        for (size_t at = 0; at < failures.size();) {
            const ssize_t n = write(fds[1], failures.data() + at, failures.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    // While the parent holds this end open, its read never sees end of file.
    close(fds[1]);
    std::string failures;
    char buf[4096];
    // Comes before waitpid, since a child with more text than the pipe holds blocks until someone
    // reads.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        failures.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "no end within " + std::to_string(seconds) + " s"
                                           : "ended by signal " + std::to_string(WTERMSIG(status));
    return failures;
}
