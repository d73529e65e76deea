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
// reading is an upper-case letter ("S"), a barrier is "!" and a number.
struct Script {
    CommandQueue queue { 1000, 1.0e9, 1.0e9, 100.0 };
    std::vector<std::string> ran;

    void push(const std::string& words)
    {
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            const auto kind = word[0] == '!' ? CommandQueue::Kind::barrier
                : std::isupper(static_cast<unsigned char>(word[0])) ? CommandQueue::Kind::reading
                                                                    : CommandQueue::Kind::move;
            const auto key = kind == CommandQueue::Kind::barrier ? std::string() : word.substr(0, 1);
            queue.push(key, kind, [this, word] { ran.push_back(word); }, 0.0);
        }
    }

    std::string runAll()
    {
        for (auto& work : queue.take(0.0))
            work();
        std::string text;
        for (const auto& word : ran)
            text += (text.empty() ? "" : " ") + word;
        return text;
    }
};

struct OrderCase {
    const char* name;
    const char* pushed;
    const char* taken;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class CommandOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CommandOrder, TakesWhatThePhoneLeft)
{
    Script script;
    script.push(GetParam().pushed);
    EXPECT_EQ(script.runAll(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandOrder,
    testing::Values(
        OrderCase { "ALaterMoveReplacesTheEarlier", "a1 a2 a3", "a3" },
        OrderCase { "AndGoesToTheEnd", "a1 b1 a2", "b1 a2" },
        OrderCase { "NoMovePassesABarrier", "a1 !1 a2 !2 a3", "a1 !1 a2 !2 a3" },
        OrderCase { "BarriersAreNeverMerged", "!1 !2", "!1 !2" },
        OrderCase { "NoMovePassesAReading", "a1 S a2 a3", "a1 S a3" },
        OrderCase { "AReadingIsMergedIntoALaterOne", "S a1 S", "a1 S" },
        OrderCase { "TheMovesItHeldApartThenMerge", "a1 S a2 S a3 S", "a3 S" },
        OrderCase { "OtherMovesKeepTheirOrder", "a1 b1 S c1 a2 S", "b1 c1 a2 S" },
        OrderCase { "ReadingsOfOtherKeysStayApart", "a1 S T a2 S", "a1 S T a2 S" },
        OrderCase { "NothingMergesAcrossABarrier", "a1 S !1 a2 S", "a1 S !1 a2 S" },
        OrderCase { "MovesBeforeAnEarlierReadingStay", "a1 T a2 S a3 S", "a1 T a3 S" }),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A phone that asks for the state after every move leaves, however long it
// goes on, one move per control waiting and one reading behind them.
TEST(CommandQueueBound, AStateRequestAfterEveryMoveKeepsOneEntryPerControl)
{
    Script script;
    for (int i = 0; i < 10000; ++i) {
        script.push("a" + std::to_string(i) + " S b" + std::to_string(i) + " S");
        ASSERT_LE(script.queue.size(), 3u) << i;
    }
    EXPECT_EQ(script.runAll(), "a9999 b9999 S");
}

// A reading waits for the rate like any command, until it is due: then it
// goes with every command before it, and the rate resumes from nothing.
// Times in ms: "@t" takes at t; a word is pushed at the time of the take
// before it. What each take gave, after the first, is joined by "|".
struct DueCase {
    const char* name;
    const char* script;
    const char* taken;
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class ReadingDue : public testing::TestWithParam<DueCase> {};

TEST_P(ReadingDue, TakesAWaitingReadingWhenDue)
{
    // One command a second; the first take leaves none in hand.
    CommandQueue queue { 1000, 1.0, 1.0, 100.0 };
    std::vector<std::string> ran, takes;
    double now = 0.0;
    std::istringstream in(std::string("z0 @0 ") + GetParam().script);
    for (std::string word; in >> word;) {
        if (word[0] != '@') {
            const auto kind = std::isupper(static_cast<unsigned char>(word[0])) ? CommandQueue::Kind::reading
                                                                                 : CommandQueue::Kind::move;
            queue.push(word.substr(0, 1), kind, [&ran, word] { ran.push_back(word); }, now);
            continue;
        }
        now = std::stod(word.substr(1));
        ran.clear();
        for (auto& work : queue.take(now))
            work();
        std::string taken;
        for (const auto& w : ran)
            taken += (taken.empty() ? "" : " ") + w;
        takes.push_back(taken);
    }
    std::string text;
    for (size_t i = 1; i < takes.size(); ++i)
        text += (i == 1 ? "" : "|") + takes[i];
    EXPECT_EQ(takes.front(), "z0");
    EXPECT_EQ(text, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingDue,
    testing::Values(
        DueCase { "NotBeforeItIsDue", "a1 S @99", "" },
        DueCase { "WhenDueWithTheMovesBeforeIt", "a1 b1 S @99 @100", "|a1 b1 S" },
        DueCase { "NotTheMovesAfterIt", "a1 S @50 b1 @100", "|a1 S" },
        DueCase { "AMergedReadingKeepsTheOldestTime", "a1 S @60 a2 S @100", "|a2 S" },
        DueCase { "TheLastDueReadingTakesTheEarlierOnes", "a1 S T @50 b1 T @100", "|a1 S b1 T" },
        DueCase { "ATakeByDueLeavesNoRateInHand", "a1 S @100 b1 @1099 @1101", "a1 S||b1" },
        DueCase { "TheRateStillTakesMovesAlone", "a1 b1 @1000 @1500 @2000", "a1||b1" }),
    [](const testing::TestParamInfo<DueCase>& info) { return info.param.name; });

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
