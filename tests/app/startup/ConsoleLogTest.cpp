/*
 * These tests check that text sent to std::cout passes or vanishes according to one process-wide
 * switch, LogManager's logsEnabled. The first test drives a ConditionalStreamBuf over a string
 * buffer. The other two install a ScopedCoutFilter on the real std::cout and read what reaches
 * file descriptor 1 through FdCapture. The order matters there: the filter's constructor turns the
 * switch off, so a test turns it on after the filter exists.
 */
#include "startup/ConditionalStreamBuf.h"
#include "startup/LogManager.h"
#include "startup/ScopedCoutFilter.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Returns a reference to the shared flag itself, so an assignment here takes effect at once for
// the filter and for other threads.
std::atomic<bool>& logSwitch() { return LogManager::getInstance().logsEnabled; }

// A target that counts the flushes reaching it.
class CountingTarget final : public std::stringbuf {
public:
    int syncs = 0;

protected:
    int sync() override
    {
        ++syncs;
        return 0;
    }
};

// The switch outlives a single test, so it is put back to off on both sides of each one.
class ConsoleLogSwitch : public ::testing::Test {
protected:
    void SetUp() override { logSwitch() = false; }
    void TearDown() override { logSwitch() = false; }
};

TEST_F(ConsoleLogSwitch, TextAndFlushesPassOnlyWhileTheSwitchIsOn)
{
    // Each pass builds a new target and filter, so the text and the flush count start from
    // nothing.
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on ? "on" : "off");
        CountingTarget target;
        ConditionalStreamBuf filter(&target);
        std::ostream stream(&filter);
        logSwitch() = on;

        // While off, the stream must stay good: the filter has to report dropped characters as
        // written, or std::ostream would set badbit and later output would be lost even with the
        // switch on.
        stream << "abc" << 42 << '\n' << std::flush;
        EXPECT_TRUE(stream.good());
        EXPECT_EQ(target.str(), on ? "abc42\n" : "");
        EXPECT_EQ(target.syncs, on ? 1 : 0);
        // The end-of-file value is not a character: it comes back unchanged and adds nothing to
        // the target, as the last check shows with "abc42\nx".
        EXPECT_EQ(filter.overflow(std::streambuf::traits_type::eof()), std::streambuf::traits_type::eof());
        EXPECT_EQ(filter.overflow('x'), 'x');
        EXPECT_EQ(target.str(), on ? "abc42\nx" : "");
    }
}

TEST_F(ConsoleLogSwitch, TheFilterOnStandardOutputDropsOnlyItsOwnTextAndIsRemovedWhole)
{
    std::streambuf* const original = std::cout.rdbuf();
    // Declared outside the block so that it still captures after the filter is gone.
    FdCapture out(1);
    {
        logSwitch() = true;
        ScopedCoutFilter filter;
        EXPECT_FALSE(logSwitch()) << "installing turns the switch off";
        EXPECT_NE(std::cout.rdbuf(), original);

        std::cout << "hidden" << std::endl;
        EXPECT_TRUE(std::cout.good());
        // printf does not go through the buffer of std::cout, so it gets out while the switch is
        // off.
        std::printf("printf passes\n");
        logSwitch() = true;
        std::cout << "shown" << std::endl;
    }
    EXPECT_EQ(std::cout.rdbuf(), original);
    std::cout << "restored" << std::endl;
    logSwitch() = false;
    std::cout << "whatever the switch says" << std::endl;
    EXPECT_EQ(out.take(), "printf passes\nshown\nrestored\nwhatever the switch says\n");
}

// Lines written from several threads at once: none is cut, none is lost
// while the switch is on, none appears while it is off.
TEST_F(ConsoleLogSwitch, FourWritersAtOnceLoseNothingWhileOnAndShowNothingWhileOff)
{
    constexpr int numWriters = 4;
    constexpr int linesPerWriter = 500;
    auto writeFromFourThreads = [](const char* tag, const std::function<void()>& alongside) {
        // The extra count is for the calling thread: five arrivals release the four writers and
        // the caller together.
        std::latch start(numWriters + 1);
        std::vector<std::thread> writers;
        for (int t = 0; t < numWriters; ++t)
            writers.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < linesPerWriter; ++i)
                    std::cout << (std::string(tag) + " " + std::to_string(t) + " " + std::to_string(i) + "\n");
            });
        start.arrive_and_wait();
        if (alongside)
            alongside();
        for (auto& w : writers)
            w.join();
    };
    auto linesOf = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };

    FdCapture out(1);
    ScopedCoutFilter filter;

    writeFromFourThreads("off", {});
    std::cout.flush();
    EXPECT_EQ(out.take(), "");

    logSwitch() = true;
    writeFromFourThreads("on", {});
    std::cout.flush();
    const auto onLines = linesOf(out.take());
    EXPECT_EQ(onLines.size(), static_cast<size_t>(numWriters * linesPerWriter));
    // With 2000 lines expected, equal sizes here rule out a line that was doubled while another
    // was lost.
    EXPECT_EQ(std::set<std::string>(onLines.begin(), onLines.end()).size(), onLines.size());
    for (const auto& line : onLines)
        ASSERT_EQ(line.rfind("on ", 0), 0u) << line;

    // The switch flips while the writers run: each line is there whole or not at all.
    writeFromFourThreads("mixed", [] {
        // An even number of flips leaves the switch on, as it was before. Only this thread writes
        // it meanwhile, so reading and then storing the opposite loses no flip.
        for (int i = 0; i < 200; ++i)
            logSwitch() = !logSwitch();
    });
    std::cout.flush();
    const auto mixedLines = linesOf(out.take());
    // How many lines fall into an off phase depends on timing, so there is only an upper bound.
    EXPECT_LE(mixedLines.size(), static_cast<size_t>(numWriters * linesPerWriter));
    for (const auto& line : mixedLines) {
        int writer = -1, index = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "mixed %d %d", &writer, &index), 2) << line;
        // Rebuilding the line catches what sscanf accepts: "mixed 1 2mixed 3 4" also yields two
        // numbers, but differs from "mixed 1 2".
        EXPECT_EQ(line, "mixed " + std::to_string(writer) + " " + std::to_string(index));
    }
    EXPECT_EQ(std::set<std::string>(mixedLines.begin(), mixedLines.end()).size(), mixedLines.size());
}

} // namespace
