// Whole starts of a real process on a temporary HOME: the flag file, the crash
// count and safe mode across starts that end well, and starts killed before
// their five-second mark. These wait for the process and its files, each wait
// bounded.
#include "StartupFixture.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace {

constexpr int waitLimitMs = 20000;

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
    std::unique_ptr<Run> start(int answer = -1, bool quitAfterMark = false)
    {
        auto run = std::make_unique<Run>();
        run->reportPath = reports.file("run" + std::to_string(++numRuns) + ".txt");
        juce::StringArray args { STARTUP_PROBE, "--report", run->reportPath };
        if (answer >= 0)
            args.addArray({ "--answer", juce::String(answer) });
        if (quitAfterMark)
            args.add("--quit-after-mark");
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
    auto run = start(-1, true);
    EXPECT_TRUE(exists(configPath(".startup_in_progress")));
    EXPECT_FALSE(run->said("marked"));
    waitForTheMark(*run);
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
    EXPECT_FALSE(exists(configPath(".crash_count")));
    EXPECT_TRUE(run->said("checks safeMode=0 crashDetected=0 shouldExit=0 bufferSize=2048 sampleRate=44100"));
}

TEST_F(StartupRun, AfterAKilledStartNormalIsOfferedAndKept)
{
    writeAudioSettings();
    kill(*start());
    EXPECT_TRUE(exists(configPath(".startup_in_progress")));

    auto recovered = start(0 /* "Normal", the last button */, true);
    EXPECT_TRUE(recovered->said("box CorvantheV2 - Recovery")) << recovered->report();
    EXPECT_NE(recovered->report().find("checks safeMode=1 crashDetected=1"), std::string::npos) << recovered->report();
    EXPECT_EQ(crashCount(), "1");
    waitForTheMark(*recovered);
    EXPECT_EQ(crashCount(), "0");
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));

    auto next = start();
    EXPECT_NE(next->report().find("checks safeMode=0 crashDetected=0"), std::string::npos) << next->report();
    EXPECT_EQ(next->report().find("box "), std::string::npos) << next->report();
    kill(*next);
}

TEST_F(StartupRun, ThreeKilledStartsInARowMakeTheNextOneASafeModeStart)
{
    writeAudioSettings();
    kill(*start());
    for (int failed = 1; failed <= 2; ++failed) {
        SCOPED_TRACE(failed);
        auto run = start(1 /* "Safe Mode" */);
        EXPECT_TRUE(run->said("box CorvantheV2 - Recovery")) << run->report();
        EXPECT_EQ(crashCount(), std::to_string(failed));
        kill(*run);
    }

    auto safe = start(1);
    EXPECT_TRUE(safe->said("box CorvantheV2 - Safe Mode")) << safe->report();
    EXPECT_TRUE(safe->said("checks safeMode=1 crashDetected=1 shouldExit=0 bufferSize=2048 sampleRate=44100"))
        << safe->report();
    EXPECT_EQ(crashCount(), "3");
    const auto stored = readFile(configPath("safemode_settings.xml"));
    for (const auto* attribute : { "active=\"1\"", "bufferSize=\"2048\"", "sampleRate=\"44100.0\"" })
        EXPECT_NE(stored.find(attribute), std::string::npos) << attribute;
    kill(*safe);
}

} // namespace
