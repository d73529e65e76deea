// The order in which the console takes a phone's commands, and how many wait.
#include "remote/CommandQueue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <sstream>

using corvanthe::CommandQueue;

namespace {

// Words of a script: a move is its control's letter and a value ("a1"), a
// reading is an upper-case letter ("S"), a barrier is "!" and a number, and
// "@t" takes what the queue gives at t ms; a word is pushed at the time of
// the take before it.
struct Script {
    explicit Script(double perSecond) : queue { 1000, perSecond, perSecond, 100.0 } {}

    CommandQueue queue;
    double nowMs = 0.0;
    std::vector<std::string> ran, takes;

    void play(const std::string& words)
    {
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            if (word[0] == '@') {
                nowMs = std::stod(word.substr(1));
                takes.push_back(take());
                continue;
            }
            const auto kind = word[0] == '!' ? CommandQueue::Kind::barrier
                : std::isupper(static_cast<unsigned char>(word[0])) ? CommandQueue::Kind::reading
                                                                    : CommandQueue::Kind::move;
            const auto key = kind == CommandQueue::Kind::barrier ? std::string() : word.substr(0, 1);
            queue.push(key, kind, [this, word] { ran.push_back(word); }, nowMs);
        }
    }

    // The words one take ran, joined by " ".
    std::string take()
    {
        ran.clear();
        for (auto& work : queue.take(nowMs))
            work();
        return join(ran, " ");
    }

    static std::string join(const std::vector<std::string>& parts, const char* between)
    {
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : between) + parts[i];
        return text;
    }
};

// What the console takes of a script, each take's words joined by "|"; a
// script with no take of its own is taken once, at its end.
// Unlimited, the rate holds nothing back: the cases show how the queue
// merges and orders what waits. At one command a second, a first take
// ("z0 @0") leaves none in hand: a reading then waits for the rate like any
// command until it is due, goes with every command before it, and the rate
// resumes from nothing.
enum class Rate { unlimited, oneASecond };

struct TakeCase {
    const char* name;
    Rate rate;
    const char* script;
    const char* taken;
};

void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

class CommandTakes : public testing::TestWithParam<TakeCase> {};

TEST_P(CommandTakes, GiveWhatThePhoneLeftWhenItIsDue)
{
    const auto& c = GetParam();
    Script script(c.rate == Rate::unlimited ? 1.0e9 : 1.0);
    script.play(c.script);
    if (script.takes.empty())
        script.takes.push_back(script.take());
    EXPECT_EQ(Script::join(script.takes, "|"), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTakes,
    testing::Values(
        TakeCase { "ALaterMoveReplacesTheEarlier", Rate::unlimited, "a1 a2 a3", "a3" },
        TakeCase { "AndGoesToTheEnd", Rate::unlimited, "a1 b1 a2", "b1 a2" },
        TakeCase { "NoMovePassesABarrier", Rate::unlimited, "a1 !1 a2 !2 a3", "a1 !1 a2 !2 a3" },
        TakeCase { "BarriersAreNeverMerged", Rate::unlimited, "!1 !2", "!1 !2" },
        TakeCase { "NoMovePassesAReading", Rate::unlimited, "a1 S a2 a3", "a1 S a3" },
        TakeCase { "AReadingIsMergedIntoALaterOne", Rate::unlimited, "S a1 S", "a1 S" },
        TakeCase { "TheMovesItHeldApartThenMerge", Rate::unlimited, "a1 S a2 S a3 S", "a3 S" },
        TakeCase { "OtherMovesKeepTheirOrder", Rate::unlimited, "a1 b1 S c1 a2 S", "b1 c1 a2 S" },
        TakeCase { "ReadingsOfOtherKeysStayApart", Rate::unlimited, "a1 S T a2 S", "a1 S T a2 S" },
        TakeCase { "NothingMergesAcrossABarrier", Rate::unlimited, "a1 S !1 a2 S", "a1 S !1 a2 S" },
        TakeCase { "MovesBeforeAnEarlierReadingStay", Rate::unlimited, "a1 T a2 S a3 S", "a1 T a3 S" },
        TakeCase { "AReadingNotBeforeItIsDue", Rate::oneASecond, "z0 @0 a1 S @99", "z0|" },
        TakeCase { "AReadingWhenDueWithTheMovesBeforeIt", Rate::oneASecond, "z0 @0 a1 b1 S @99 @100", "z0||a1 b1 S" },
        TakeCase { "AReadingNotTheMovesAfterIt", Rate::oneASecond, "z0 @0 a1 S @50 b1 @100", "z0||a1 S" },
        TakeCase { "AMergedReadingKeepsTheOldestTime", Rate::oneASecond, "z0 @0 a1 S @60 a2 S @100", "z0||a2 S" },
        TakeCase { "TheLastDueReadingTakesTheEarlierOnes", Rate::oneASecond, "z0 @0 a1 S T @50 b1 T @100",
                   "z0||a1 S b1 T" },
        TakeCase { "ATakeByDueLeavesNoRateInHand", Rate::oneASecond, "z0 @0 a1 S @100 b1 @1099 @1101", "z0|a1 S||b1" },
        TakeCase { "TheRateStillTakesMovesAlone", Rate::oneASecond, "z0 @0 a1 b1 @1000 @1500 @2000", "z0|a1||b1" }),
    [](const testing::TestParamInfo<TakeCase>& info) { return info.param.name; });

// A phone that asks for the state after every move leaves, however long it
// goes on, one move per control waiting and one reading behind them.
TEST(CommandQueueBound, AStateRequestAfterEveryMoveKeepsOneEntryPerControl)
{
    Script script(1.0e9);
    for (int i = 0; i < 10000; ++i) {
        script.play("a" + std::to_string(i) + " S b" + std::to_string(i) + " S");
        ASSERT_LE(script.queue.size(), 3u) << i;
    }
    EXPECT_EQ(script.take(), "a9999 b9999 S");
}

// Whatever the flow of moves, a phone that asks for the state is answered
// within the due time plus the gap between takes, with every move it sent
// before asking applied first; and once it stops, every control ends on its
// last value. The server takes as soon as the queue says it may, within a
// millisecond; the flows come from a fixed seed.
struct FlowCase {
    const char* name;
    int controls;
    double movesPerSecond;
    int movesPerRequest;  // 0: no requests
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class Flow : public testing::TestWithParam<FlowCase> {};

TEST_P(Flow, AStateRequestIsNeverStarved)
{
    const auto& c = GetParam();
    constexpr double dueMs = 100.0, tickMs = 1.0, runMs = 10000.0;
    CommandQueue queue { 64, 200.0, 100.0, dueMs };
    std::mt19937 random(52);
    SCOPED_TRACE("seed 52");
    std::map<int, int> console, sent;
    struct Request {
        double askedMs;
        std::map<int, int> sentBefore;
        double answeredMs = -1.0;
    };
    std::vector<Request> requests;
    size_t firstUnanswered = 0;
    double now = 0.0;
    int moves = 0;
    double nextMoveMs = 0.0;
    for (; now < runMs + 1000.0; now += tickMs) {
        for (; now < runMs && nextMoveMs <= now; nextMoveMs += 1000.0 / c.movesPerSecond) {
            const int control = static_cast<int>(random() % static_cast<unsigned>(c.controls));
            const int value = ++moves;
            sent[control] = value;
            queue.push(std::to_string(control), CommandQueue::Kind::move, [&, control, value] { console[control] = value; }, now);
            if (c.movesPerRequest > 0 && moves % c.movesPerRequest == 0) {
                requests.push_back({ now, sent });
                queue.push("S", CommandQueue::Kind::reading, [&] {
                    for (; firstUnanswered < requests.size() && requests[firstUnanswered].askedMs <= now; ++firstUnanswered) {
                        auto& request = requests[firstUnanswered];
                        request.answeredMs = now;
                        for (const auto& [control, value] : request.sentBefore)
                            ASSERT_GE(console[control], value) << "a move sent before the request came after its state";
                    }
                }, now);
            }
        }
        if (queue.msUntilReady(now) == 0.0)
            for (auto& work : queue.take(now))
                work();
        ASSERT_LE(queue.size(), 64u);
    }
    EXPECT_EQ(console, sent) << "every control at its last value";
    ASSERT_EQ(firstUnanswered, requests.size()) << "every request answered";
    double worstMs = 0.0;
    for (const auto& request : requests)
        worstMs = std::max(worstMs, request.answeredMs - request.askedMs);
    EXPECT_LE(worstMs, dueMs + tickMs) << requests.size() << " requests";
}

INSTANTIATE_TEST_SUITE_P(
    Flows, Flow,
    testing::Values(FlowCase { "TenControlsAt250AskingAfterEach", 10, 250.0, 1 },
                    FlowCase { "TenControlsAt1000AskingAfterEach", 10, 1000.0, 1 },
                    FlowCase { "FortyControlsAt400AskingAfterEach", 40, 400.0, 1 },
                    FlowCase { "OneControlAt2000AskingEveryTenth", 1, 2000.0, 10 },
                    FlowCase { "SixtyControlsAt300AskingAfterEach", 60, 300.0, 1 },
                    FlowCase { "TenControlsAt250NeverAsking", 10, 250.0, 0 }),
    [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

} // namespace
