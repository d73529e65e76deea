#include "Capture.h"

#include "engine/engineLog.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include <gtest/gtest.h>

FdCapture::FdCapture(int fdToCapture) : fd(fdToCapture)
{
    flush();
    char path[] = "/tmp/corvanthe-capture-XXXXXX";
    captureFd = mkstemp(path);
    if (captureFd < 0)
        throw std::runtime_error("cannot create capture file");
    unlink(path);
    savedFd = dup(fd);
    dup2(captureFd, fd);
}

FdCapture::~FdCapture()
{
    flush();
    dup2(savedFd, fd);
    close(savedFd);
    close(captureFd);
}

// What the audio thread queued counts as written: it will be, in this order.
void FdCapture::flush()
{
    engineLogFlush();
    if (fd == 1)
        fflush(stdout);
    else if (fd == 2)
        fflush(stderr);
}

std::string FdCapture::take()
{
    flush();
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = pread(captureFd, buf, sizeof buf, readOffset)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        readOffset += n;
    }
    return text;
}

// Failures reported while a test captures standard output would vanish into
// the capture; echo each one to the stderr the process started with.
namespace {
class FailureEcho : public ::testing::EmptyTestEventListener {
public:
    explicit FailureEcho(int fd) : realStderr(fd) {}
    void OnTestPartResult(const ::testing::TestPartResult& r) override
    {
        if (r.failed())
            dprintf(realStderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                    r.message());
    }

private:
    int realStderr;
};

const bool failureEchoInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureEcho(dup(2)));
    return true;
}();
}
