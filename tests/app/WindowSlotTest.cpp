// The one-window slot the console's windows live in: what it keeps, what it
// deletes and when.
#include "MessagePump.h"
#include "common/WindowSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes down its deletion.
struct Probe : juce::Component {
    // The log is held by reference and written to in the destructor, so it must outlive the probe.
    Probe(std::vector<std::string>& logToUse, std::string nameToUse) : log(logToUse), name(std::move(nameToUse))
    {
        // JUCE components start hidden, and the slot would take a hidden window for one to clear
        // away.
        setVisible(true);
    }
    ~Probe() override { log.push_back(name + " deleted"); }

    std::vector<std::string>& log;
    const std::string name;
};

struct Slot : ::testing::Test {
    // Declared before the slot, so it is still there when the slot goes at the end of a test and
    // its last window writes down its deletion.
    std::vector<std::string> log;
    WindowSlot<Probe> slot;

    Probe& open(const std::string& name)
    {
        // This call must come before the build is logged: it deletes a hidden window, which puts
        // "first deleted" ahead of "second built". True means that a showing window was kept and
        // none should be built.
        if (slot.bringToFrontOrClear())
            ADD_FAILURE() << "a window still shows";
        log.push_back(name + " built");
        return slot.open(std::make_unique<Probe>(log, name));
    }
};

TEST_F(Slot, AShowingWindowIsKeptAndAHiddenOneGoesBeforeItsSuccessorIsBuilt)
{
    auto& first = open("first");
    EXPECT_TRUE(slot.bringToFrontOrClear());
    EXPECT_EQ(slot.get(), &first);

    first.setVisible(false);
    auto& second = open("second");
    EXPECT_EQ(slot.get(), &second);
    EXPECT_EQ(log, (std::vector<std::string> { "first built", "first deleted", "second built" }));
}

TEST_F(Slot, APostedDeletionTakesOnlyTheWindowItWasPostedFor)
{
    auto& first = open("first");
    slot.deleteLater();
    EXPECT_EQ(slot.get(), &first) << "never inside the caller's own callback";
    pumpMessages();
    EXPECT_EQ(slot.get(), nullptr);

    auto& second = open("second");
    second.setVisible(false);
    // Made while the second window is in the slot but run only after the third has replaced it, so
    // it must notice the change and leave the third alone.
    auto deleteSecond = slot.deleterFor(second);
    auto& third = open("third");
    deleteSecond();
    EXPECT_EQ(slot.get(), &third) << "the window it was made for was replaced";
    EXPECT_EQ(log, (std::vector<std::string> { "first built", "first deleted", "second built", "second deleted",
                                               "third built" }));
}

TEST(SlotLifetime, ADeletionThatRunsAfterTheSlotWentDoesNothing)
{
    std::vector<std::string> log;
    auto slot = std::make_unique<WindowSlot<Probe>>();
    auto& window = slot->open(std::make_unique<Probe>(log, "window"));
    auto deleteWindow = slot->deleterFor(window);
    // Two deletions are now outstanding, one posted and one in hand, when the slot goes and takes
    // its window with it.
    slot->deleteLater();
    slot.reset();
    EXPECT_EQ(log, std::vector<std::string> { "window deleted" });
    deleteWindow();
    // A count above zero shows that the loop did deliver something, so the unchanged log is not
    // just a posted deletion still waiting.
    EXPECT_GT(pumpMessages(), 0);
    EXPECT_EQ(log, std::vector<std::string> { "window deleted" });
}

} // namespace
