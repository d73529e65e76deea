// A save the system killed between its temporary file and the rename: the
// file layer's real write, staged in a child process that dies at that
// moment and leaves the temporary file behind.
#pragma once

#include "common/FileStore.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

inline bool killDuringSave(const juce::File& target)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const FileStore::StagedWrite staged(target, "MThd", 4);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
