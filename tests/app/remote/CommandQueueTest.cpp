// The order in which the console takes a phone's commands, and how many wait.
#include "remote/CommandQueue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using corvanthe::CommandQueue;

namespace {

// Words of a script: a move is its control's letter and a value ("a1"), a
// reading is an upper-case letter ("S"), a barrier is "!" and a number.
struct Script {
    CommandQueue queue { 1000, 1.0e9, 1.0e9 };
    std::vector<std::string> ran;

    void push(const std::string& words)
    {
        std::istringstream in(words);
        for (std::string word; in >> word;) {
            const auto kind = word[0] == '!' ? CommandQueue::Kind::barrier
                : std::isupper(static_cast<unsigned char>(word[0])) ? CommandQueue::Kind::reading
                                                                    : CommandQueue::Kind::move;
            const auto key = kind == CommandQueue::Kind::barrier ? std::string() : word.substr(0, 1);
            queue.push(key, kind, [this, word] { ran.push_back(word); });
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

} // namespace
