// Whether a started stream still delivers, told from its callbacks on a
// clock the test holds: a callback driven by hand as the stream would, and
// PortAudio's word that the stream ended as a dying stream gives it.
#include "engine/engineLog.h"
#include "engine_host/engine_instance.h"
#include "engine_host/render.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Words of a script: "c" one callback, "x" the stream's end after a stop
// was asked for, "e" its end on its own, "@t" a check at t ms, which gives
// a letter: D delivering, S stalled, E ended, - stopped.
struct StateCase {
    const char* name;
    int sampleRate, bufferSize;
    bool started;
    const char* script;
    const char* seen;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StreamState : public ::testing::TestWithParam<StateCase> {};

TEST_P(StreamState, TellsFromTheCallbacksSeenBetweenChecks)
{
    const auto& c = GetParam();
    OutputCapture cap;
    const corvanthe_engine_config config { c.sampleRate, c.bufferSize, -1, nullptr };
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    resetRunState(e);
    e->running.store(c.started);
    std::vector<float> out(2 * static_cast<size_t>(c.bufferSize));

    std::string seen;
    std::istringstream in(c.script);
    for (std::string word; in >> word;) {
        if (word == "c") {
            portaudio_callback(nullptr, out.data(), static_cast<unsigned long>(c.bufferSize), nullptr, 0, e);
        } else if (word == "x" || word == "e") {
            e->stop_asked.store(word == "x");
            portaudio_finished_callback(e);
            e->stop_asked.store(false);
        } else {
            const char letters[] = { '-', 'D', 'S', 'E' };
            seen += letters[corvanthe_engine_check_stream(e, std::stod(word.substr(1)))];
        }
    }
    EXPECT_EQ(seen, c.seen);
    const bool ended = seen.find('E') != std::string::npos;
    EXPECT_EQ(corvanthe_engine_is_running(e), c.started && !ended) << "an ended stream does not run";
    engineLogFlush();
    EXPECT_EQ(cap.err.take().find("[Corvanthe Audio Engine] ERROR: Audio stream ended\n") != std::string::npos, ended);
    e->running.store(false);
    corvanthe_engine_destroy(e);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamState,
    ::testing::Values(
        StateCase { "NothingStartedIsStopped", 48000, 256, false, "@0 c @1000", "--" },
        StateCase { "DeliversWhileCallbacksCome", 48000, 256, true, "@0 c @250 c @500 c @5000", "DDDD" },
        // Eight periods of 5.3 ms are less than the 300 ms floor.
        StateCase { "StalledOnceNoCallbackCameForTheFloor", 48000, 256, true, "@0 @299 @300 @900", "DDSS" },
        StateCase { "TheFirstLookStartsTheCount", 48000, 256, true, "@5000 @5299 @5300", "DDS" },
        StateCase { "ACallbackBringsItBack", 48000, 256, true, "@0 @300 c @301 @601", "DSDS" },
        // 4096 frames at 44.1 kHz: eight periods are 743 ms.
        StateCase { "LongBuffersWaitEightPeriods", 44100, 4096, true, "@0 @742 @744", "DDS" },
        StateCase { "EndedOnItsOwnStaysEnded", 48000, 256, true, "@0 e @1 c @2 @5000", "DEEE" },
        StateCase { "AStopAskedForIsNoEnd", 48000, 256, true, "@0 x c @1", "DD" }),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
