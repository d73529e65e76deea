/*
 * Tests the test helpers themselves: captured output, the temporary home and the time limit.
 */
#include "Capture.h"
#include "TempFiles.h"
#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

TEST(FdCapture, SeesCLibraryAndRawWrites)
{
    OutputCapture cap;
    printf("out %d\n", 1);
    fprintf(stderr, "err %s", "a");
    EXPECT_EQ(cap.out.take(), "out 1\n");
    EXPECT_EQ(cap.err.take(), "err a");
    // Goes past the C library's buffer; the next take() must give it before the printf text, and
    // without what was taken earlier.
    ASSERT_EQ(write(1, "raw", 3), 3);
    printf("more");
    EXPECT_EQ(cap.out.take(), "rawmore");
}

TEST(TempHome, RedirectsHomeAndRestoresIt)
{
    const std::string before = getenv("HOME") ? getenv("HOME") : "";
    // Declared outside the block so that the path can still be checked once the home is destroyed.
    std::string inside;
    {
        TempHome home;
        inside = getenv("HOME");
        EXPECT_NE(inside, before);
        EXPECT_EQ(std::string(getenv("XDG_CONFIG_HOME")), inside + "/.config");
        const std::string p = home.tree().write("a/b.txt", "x\ny");
        EXPECT_EQ(readFile(p), "x\ny");
    }
    EXPECT_EQ(std::string(getenv("HOME") ? getenv("HOME") : ""), before);
    EXPECT_NE(access(inside.c_str(), F_OK), 0) << "the temporary tree is removed";
}

TEST(TimeLimit, ReportsWhatTheCheckFoundAndEndsAHang)
{
    // An empty string means the check found nothing wrong; other text is its finding.
    EXPECT_EQ(runWithTimeLimit(5, [] { return std::string(); }), "");
    EXPECT_EQ(runWithTimeLimit(5, [] { return std::string("wrong value"); }), "wrong value");
    EXPECT_EQ(runWithTimeLimit(1, [] {
        int fds[2];
        if (pipe(fds) == 0) {
            char c;
            // The write end stays open here, so read() meets no end of file and really hangs.
            [[maybe_unused]] const ssize_t n = read(fds[0], &c, 1);  // nobody writes: blocks
        }
        return std::string("read returned");
    }), "no end within 1 s");
}
