// Captures what the process writes to a file descriptor (standard output or
// standard error), below the C library, so printf/fprintf lines can be
// compared byte for byte. Lines the engine's audio thread queued are written
// out first, so a capture sees them in the order they arose.
#pragma once

#include <string>

class FdCapture {
public:
    explicit FdCapture(int fd);
    ~FdCapture();
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    // Everything written since construction or the last take(); capture goes on.
    std::string take();

private:
    void flush();
    int fd;
    int savedFd;
    int captureFd;
    long readOffset = 0;
};

// Both streams at once, the common case in engine tests.
struct OutputCapture {
    FdCapture out { 1 };
    FdCapture err { 2 };
};
