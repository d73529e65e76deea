/*
 * Checks the options menu of two preset keyboards by reading the menu as data instead of showing
 * it. The fixture builds an upper and a lower keyboard and one button over both. A test hands the
 * button a menu result, as a chosen item would, then reads the rebuilt menu or the keyboard's
 * fields. Upper items use ids from 1 to 26, and lower items use the same ids plus 100. Dialogs
 * land in the recorded boxes, and messages are pumped after each answer before its effect is read.
 */
#include "presets/PresetKeyboard.h"
#include "presets/PresetOptionsButton.h"

#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

struct Item {
    int id;
    juce::String text;
    bool ticked;
};

// The items of one submenu: headers as id -1, separators left out.
std::vector<Item> itemsOf(const juce::PopupMenu& menu, const juce::String& submenu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator top(menu); top.next();) {
        const auto& entry = top.getItem();
        // A name that no submenu bears gives an empty list, which a comparison of sizes or ticks
        // then reports.
        if (entry.text != submenu || entry.subMenu == nullptr)
            continue;
        for (juce::PopupMenu::MenuItemIterator it(*entry.subMenu); it.next();) {
            const auto& item = it.getItem();
            // A disabled entry fails whichever test is running, so the tests need no check of
            // their own for it.
            EXPECT_TRUE(item.isEnabled) << item.text;
            if (!item.isSeparator)
                items.push_back({ item.isSectionHeader ? -1 : item.itemID, item.text, item.isTicked });
        }
    }
    return items;
}

// Ids come in menu order, not in number order: with program change ticked the lower list reads
// 101, 108, 103, because that item stands second in the menu.
std::vector<int> tickedIds(const std::vector<Item>& items)
{
    std::vector<int> ids;
    for (const auto& item : items)
        if (item.ticked)
            ids.push_back(item.id);
    return ids;
}

class PresetOptions : public ::testing::Test {
protected:

    // Members are destroyed in reverse order, so the button goes before the keyboards whose raw
    // pointers it was given, and the keyboards go before the recorder and the temporary home.
    TempHome home;
    RecordedBoxes boxes;
    std::unique_ptr<PresetKeyboard> upper = std::make_unique<PresetKeyboard>(ManualType::Upper);
    std::unique_ptr<PresetKeyboard> lower = std::make_unique<PresetKeyboard>(ManualType::Lower);
    PresetOptionsButton button { upper.get(), lower.get() };
};

TEST_F(PresetOptions, MenuShowsTheDefaults)
{
    EXPECT_EQ(button.getButtonText(), "...");
    const auto items = itemsOf(button.getPresetOptionsMenu(), "Upper Manual");
    std::vector<std::pair<int, juce::String>> expected = {
        { 1, "Receive MIDI Notes" }, { 8, "Receive Program Change (PC 0-8)" }, { -1, "Note Range (current: 24-35)" },
        { 2, "C0-B0 (12-23)" }, { 3, "C1-B1 (24-35) - Default" }, { 4, "C2-B2 (36-47)" }, { 5, "C3-B3 (48-59)" },
        { 6, "C4-B4 (60-71)" }, { 7, "Custom..." }, { -1, "MIDI Channel" }, { 10, "Default (Channel 1)" },
    };
    // Channel c has id 10 + c, so channel 16 is 26, or 126 for the lower manual. Id 10 is the
    // separate default item.
    for (int c = 1; c <= 16; ++c)
        expected.emplace_back(10 + c, "Channel " + juce::String(c));
    // The loop below indexes both lists by one counter, so a difference in size has to end the
    // test here.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, expected[i].first);
        EXPECT_EQ(items[i].text, expected[i].second);
    }
    EXPECT_EQ(tickedIds(items), (std::vector<int> { 1, 3, 10 }));

    const auto lowerItems = itemsOf(button.getPresetOptionsMenu(), "Lower Manual");
    EXPECT_EQ(tickedIds(lowerItems), (std::vector<int> { 101, 103, 110 }));
    // Index 10 counts the headers too: two switches, the range header, five ranges, the custom
    // item and the channel header come first.
    EXPECT_EQ(lowerItems[10].text, "Default (Channel 2)");
    EXPECT_EQ(lowerItems.back().id, 126);
}

TEST_F(PresetOptions, ResultsChangeTheOptionsOfTheirKeyboard)
{
    struct Case {
        int result;
        std::vector<int> upperTicks, lowerTicks;
    };
    // Applied one after another.
    const Case cases[] = {
        { 0, { 1, 3, 10 }, { 101, 103, 110 } },
        { 100, { 1, 3, 10 }, { 101, 103, 110 } },
        { 126, { 1, 3, 10 }, { 101, 103, 126 } },
        { 1, { 3, 10 }, { 101, 103, 126 } },
        { 108, { 3, 10 }, { 101, 108, 103, 126 } },
        { 104, { 3, 10 }, { 101, 108, 104, 126 } },
        { 6, { 6, 10 }, { 101, 108, 104, 126 } },
        { 11, { 6, 11 }, { 101, 108, 104, 126 } },
        { 110, { 6, 11 }, { 101, 108, 104, 110 } },
        { 1, { 1, 6, 11 }, { 101, 108, 104, 110 } },
    };
    // State carries over from row to row, so the order of the rows matters. Results 0 and 100
    // change nothing. Result 1 switches note reception off in the fourth row and on again in the
    // last, while 126 holds the lower channel at 16 until 110 returns it to the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        button.handlePresetOptionsResult(c.result);
        const auto menu = button.getPresetOptionsMenu();
        EXPECT_EQ(tickedIds(itemsOf(menu, "Upper Manual")), c.upperTicks);
        EXPECT_EQ(tickedIds(itemsOf(menu, "Lower Manual")), c.lowerTicks);
    }
    // The default channel is stored as -1 and a chosen one counts from zero. Result 11 therefore
    // left the upper keyboard at 0, which ticks "Channel 1" and not the default item, although
    // both name channel 1.
    EXPECT_EQ(lower->midiChannel, -1);
    EXPECT_EQ(upper->midiChannel, 0);
    EXPECT_EQ(lower->noteMin, 36);
    EXPECT_EQ(lower->noteMax, 47);
    EXPECT_TRUE(lower->receiveProgramChange);
    button.handlePresetOptionsResult(126);
    EXPECT_EQ(lower->midiChannel, 15);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PresetOptions, MissingKeyboardShowsTheDefaultsAndIgnoresItsItems)
{
    PresetOptionsButton upperOnly(upper.get(), nullptr);
    const auto items = itemsOf(upperOnly.getPresetOptionsMenu(), "Lower Manual");
    EXPECT_EQ(tickedIds(items), (std::vector<int> { 101, 103, 110 }));
    EXPECT_EQ(items[2].text, "Note Range (current: 24-35)");
    // With a lower keyboard present, 107 opens the custom range dialog; here no box may appear.
    upperOnly.handlePresetOptionsResult(107);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PresetOptions, NoteRangeFromTheDialogsText)
{
    struct Case {
        const char* min;
        const char* max;
        int noteMin, noteMax;
    };
    // The minimum is held to 0..127, the maximum to between the minimum and eleven notes above it,
    // and never past 127: 50 and 80 give 50-61, 120 and 200 give 120-127, 60 and 10 give 60-60.
    // Leading digits count and other text reads as 0.
    const Case cases[] = {
        { "50", "80", 50, 61 },   { "60", "10", 60, 60 },   { "130", "0", 127, 127 }, { "-5", "3", 0, 3 },
        { "120", "200", 120, 127 }, { "abc", "x", 0, 0 },   { "36 notes", "47!", 36, 47 },
        // Wrapping parses would make these 10 and 16.
        { "4294967306", "4294967312", 127, 127 }, { "36", "4294967306", 36, 47 },
        { "99999999999999999999999", "-99999999999999999999999", 127, 127 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " / " + c.max);
        PresetOptionsButton::applyNoteRange(*upper, c.min, c.max);
        EXPECT_EQ(upper->noteMin, c.noteMin);
        EXPECT_EQ(upper->noteMax, c.noteMax);
    }
}

TEST_F(PresetOptions, CustomRangeThroughTheDialog)
{
    button.handlePresetOptionsResult(107);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Custom Note Range - Lower Manual");
    ASSERT_EQ(boxes.shown[0].fields.size(), 2u);
    EXPECT_EQ(boxes.shown[0].fields[0].text, "24");
    EXPECT_EQ(boxes.shown[0].fields[1].text, "35");
    juce::StringPairArray range;
    range.set("noteMin", "36");
    range.set("noteMax", "47");
    boxes.answerFields(1, range);
    pumpMessages();
    EXPECT_EQ(lower->noteMin, 36);
    EXPECT_EQ(lower->noteMax, 47);
    // A custom range that equals a listed one ticks the listed one: 36-47 ticks 104, not 107.
    EXPECT_EQ(tickedIds(itemsOf(button.getPresetOptionsMenu(), "Lower Manual")), (std::vector<int> { 101, 104, 110 }));

    button.handlePresetOptionsResult(7);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Answer 0 is a cancel, so the upper range keeps its default start of 24 although the text 60
    // came with it.
    boxes.answer(0, "60");
    pumpMessages();
    EXPECT_EQ(upper->noteMin, 24);

    // The keyboard goes while the dialog is open: OK then touches nothing.
    button.handlePresetOptionsResult(7);
    ASSERT_EQ(boxes.shown.size(), 3u);
    // The keyboard has to go after the dialog opens and before the answer, since the answer's
    // handler is what must cope with its absence.
    upper.reset();
    boxes.answer(1, "60");
    pumpMessages();
}

} // namespace
