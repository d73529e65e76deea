// Whole starts of a real process on a temporary HOME: the flag file, the crash
// count and safe mode across starts that end well, and starts quit or killed
// before their five-second mark. These wait for the process and its files, each wait
// bounded.
#include "StartupFixture.h"
#include "WaitLimit.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace {

constexpr int waitLimitMs = outsideAnswerLimitMs;

// Polls, with a bound, what the probe (another process) writes.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class StartupRun : public StartupFixture {
protected:
    struct Run {
        juce::ChildProcess process;
        std::string reportPath;

        std::string report() const { return exists(reportPath) ? readFile(reportPath) : std::string(); }
        bool said(const std::string& line) const { return report().find(line + "\n") != std::string::npos; }
    };

    // Starts the program and waits until its start-up checks (and the answer
    // to its box, when one is expected) are done.
    enum class Quit { never, afterMark, atOnce };

    std::unique_ptr<Run> start(int answer = -1, Quit quit = Quit::never)
    {
        auto run = std::make_unique<Run>();
        run->reportPath = reports.file("run" + std::to_string(++numRuns) + ".txt");
        juce::StringArray args { STARTUP_PROBE, "--report", run->reportPath };
        if (answer >= 0)
            args.addArray({ "--answer", juce::String(answer) });
        if (quit == Quit::afterMark)
            args.add("--quit-after-mark");
        if (quit == Quit::atOnce)
            args.add("--quit-at-once");
        EXPECT_TRUE(run->process.start(args, 0));
        EXPECT_TRUE(waitFor([&] { return run->report().find("checks ") != std::string::npos; })) << run->report();
        if (answer >= 0) {
            EXPECT_TRUE(waitFor([&] { return run->said("answered"); })) << run->report();
        }
        return run;
    }

    // Ends a start before its mark, as a crash or a power cut would.
    static void kill(Run& run)
    {
        ASSERT_TRUE(run.process.isRunning()) << "killed before the five-second mark";
        run.process.kill();
        EXPECT_TRUE(run.process.waitForProcessToFinish(waitLimitMs));
    }

    static void waitForTheMark(Run& run)
    {
        EXPECT_TRUE(waitFor([&] { return run.said("marked"); })) << run.report();
        EXPECT_TRUE(run.process.waitForProcessToFinish(waitLimitMs));
        EXPECT_EQ(run.process.getExitCode(), 0u);
    }

    std::string crashCount() const { return readFile(configPath(".crash_count")); }

    TempDir reports;
    int numRuns = 0;
};

TEST_F(StartupRun, TheFlagLastsUntilTheMarkAndNoCountIsWrittenForAGoodStart)
{
    auto run = start(-1, Quit::afterMark);
    EXPECT_TRUE(exists(configPath(".startup_in_progress")));
    EXPECT_FALSE(run->said("marked"));
    waitForTheMark(*run);
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
    EXPECT_FALSE(exists(configPath(".crash_count")));
    EXPECT_TRUE(run->said("checks safeMode=0 crashDetected=0 shouldExit=0 bufferSize=2048 sampleRate=44100"));
}

// A user who quits at once, or whose organ is killed, before the mark: the
// next start is a normal one, whatever happened before.
TEST_F(StartupRun, StartsQuitOrKilledBeforeTheMarkAreNotCountedAsCrashes)
{
    writeAudioSettings();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        kill(*start());
        EXPECT_TRUE(exists(configPath(".startup_in_progress")));
        auto quit = start(-1, Quit::atOnce);
        EXPECT_TRUE(waitFor([&] { return quit->said("quit"); })) << quit->report();
        EXPECT_TRUE(quit->process.waitForProcessToFinish(waitLimitMs));
        EXPECT_EQ(quit->process.getExitCode(), 0u);
        EXPECT_TRUE(quit->said("checks safeMode=0 crashDetected=0 shouldExit=0 bufferSize=2048 sampleRate=44100"))
            << quit->report();
        EXPECT_EQ(quit->report().find("box "), std::string::npos) << quit->report();
    }

    auto next = start(-1, Quit::afterMark);
    EXPECT_TRUE(next->said("checks safeMode=0 crashDetected=0 shouldExit=0 bufferSize=2048 sampleRate=44100"))
        << next->report();
    EXPECT_FALSE(exists(configPath(".crash_count")));
    EXPECT_FALSE(exists(configPath("safemode_settings.xml")));
    waitForTheMark(*next);
    EXPECT_EQ(next->report().find("box "), std::string::npos) << next->report();
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
}

} // namespace
