/*
 * Builds the options menu from the keyboards' current fields whenever it is asked for, and turns
 * the chosen item id back into a change of those fields. An id carries both the manual and the
 * option, so makeSubmenu and handlePresetOptionsResult must agree on ItemId, fixedRanges and
 * lowerIdOffset. A custom range needs a second step through a dialog, whose texts end in
 * applyNoteRange.
 */
#include "PresetOptionsButton.h"

#include "common/CheckedNumbers.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "PresetKeyboard.h"

namespace {

// Ids 2 to 6 belong to the fixed ranges and 11 to 26 to the channels, so a sixth range would
// collide with customRangeId. All stay below lowerIdOffset, or the two submenus would overlap.
enum ItemId {
    receiveNotesId = 1,
    firstRangeId = 2,
    customRangeId = 7,
    receiveProgramChangeId = 8,
    defaultChannelId = 10,
    firstChannelId = 11,
    lastChannelId = 26
};

struct NoteRange {
    int low, high;
    const char* text;
};
// A range's index here is its id's distance from firstRangeId: id 4 is index 2, notes 36 to 47.
// Reordering the rows therefore changes the menu and the handler together.
constexpr NoteRange fixedRanges[] = { { 12, 23, "C0-B0 (12-23)" },
                                      { 24, 35, "C1-B1 (24-35) - Default" },
                                      { 36, 47, "C2-B2 (36-47)" },
                                      { 48, 59, "C3-B3 (48-59)" },
                                      { 60, 71, "C4-B4 (60-71)" } };
constexpr int numFixedRanges = static_cast<int>(std::size(fixedRanges));

// A missing keyboard shows the defaults.
juce::PopupMenu makeSubmenu(const PresetKeyboard* keyboard, int offset, const juce::String& defaultChannelText)
{
    const bool receivesNotes = keyboard == nullptr || keyboard->receiveMidiNotes;
    const bool receivesProgramChanges = keyboard != nullptr && keyboard->receiveProgramChange;
    const int noteMin = keyboard != nullptr ? keyboard->noteMin : 24;
    const int noteMax = keyboard != nullptr ? keyboard->noteMax : 35;
    // -1 selects the manual's default channel; 0 to 15 are shown as Channel 1 to 16.
    const int channel = keyboard != nullptr ? keyboard->midiChannel : -1;

    juce::PopupMenu menu;
    menu.addItem(receiveNotesId + offset, "Receive MIDI Notes", true, receivesNotes);
    menu.addItem(receiveProgramChangeId + offset, "Receive Program Change (PC 0-8)", true, receivesProgramChanges);
    menu.addSeparator();
    menu.addSectionHeader("Note Range (current: " + juce::String(noteMin) + "-" + juce::String(noteMax) + ")");
    for (int i = 0; i < numFixedRanges; ++i) {
        const auto& range = fixedRanges[i];
        // Ticked only when both ends match, so a custom range such as 30-41 leaves all five
        // unticked and shows only in the header above.
        menu.addItem(firstRangeId + i + offset, range.text, true, noteMin == range.low && noteMax == range.high);
    }
    menu.addItem(customRangeId + offset, "Custom...", true, false);
    menu.addSeparator();
    menu.addSectionHeader("MIDI Channel");
    menu.addItem(defaultChannelId + offset, defaultChannelText, true, channel == -1);
    for (int c = 0; c < 16; ++c)
        menu.addItem(firstChannelId + c + offset, "Channel " + juce::String(c + 1), true, channel == c);
    return menu;
}

} // namespace

PresetOptionsButton::PresetOptionsButton(PresetKeyboard* upper, PresetKeyboard* lower)
    : juce::TextButton("..."), upperKeyboard(upper), lowerKeyboard(lower)
{
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff404040));
    setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    onClick = [this] { showPresetOptionsMenu(); };
}

PresetOptionsButton::~PresetOptionsButton() = default;

juce::PopupMenu PresetOptionsButton::getPresetOptionsMenu() const
{
    juce::PopupMenu menu;
    menu.addSubMenu("Upper Manual", makeSubmenu(upperKeyboard, 0, "Default (Channel 1)"));
    menu.addSubMenu("Lower Manual", makeSubmenu(lowerKeyboard, lowerIdOffset, "Default (Channel 2)"));
    return menu;
}

void PresetOptionsButton::showPresetOptionsMenu()
{
    // The button may be gone by the time the choice arrives, so the callback holds a weak pointer
    // and then does nothing.
    const SafePointer<PresetOptionsButton> safe(this);
    Windows::showMenu(getPresetOptionsMenu(), juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (safe != nullptr)
            safe->handlePresetOptionsResult(result);
    });
}

void PresetOptionsButton::handlePresetOptionsResult(int result)
{
    // JUCE gives 0 for a menu closed without a choice. The bare offset would be item 0 of the
    // lower manual, which does not exist.
    if (result <= 0 || result == lowerIdOffset)
        return;
    // For example, 113 is above 100, so it becomes id 13 on the lower manual: channel index 2,
    // shown as Channel 3.
    const bool isLower = result > lowerIdOffset;
    auto* keyboard = (isLower ? lowerKeyboard : upperKeyboard).getComponent();
    const int id = isLower ? result - lowerIdOffset : result;
    if (keyboard == nullptr)
        return;

    if (id == receiveNotesId)
        keyboard->receiveMidiNotes = !keyboard->receiveMidiNotes;
    else if (id == receiveProgramChangeId)
        keyboard->receiveProgramChange = !keyboard->receiveProgramChange;
    else if (id >= firstRangeId && id < firstRangeId + numFixedRanges) {
        keyboard->noteMin = fixedRanges[id - firstRangeId].low;
        keyboard->noteMax = fixedRanges[id - firstRangeId].high;
    } else if (id == customRangeId)
        showCustomNoteRangeDialog(keyboard, isLower ? "Lower" : "Upper");
    else if (id == defaultChannelId)
        keyboard->midiChannel = -1;
    else if (id >= firstChannelId && id <= lastChannelId)
        keyboard->midiChannel = id - firstChannelId;
}

void PresetOptionsButton::showCustomNoteRangeDialog(PresetKeyboard* keyboard, const juce::String& manualName)
{
    if (keyboard == nullptr)
        return;
    // The dialog may stay open longer than the keyboard lives, so it too holds only a weak
    // pointer.
    const SafePointer<PresetKeyboard> target(keyboard);
    MessageBoxes::form(
        { juce::MessageBoxIconType::QuestionIcon, "Custom Note Range - " + manualName + " Manual",
          "Enter the MIDI note range (0-127).\n\nCommon ranges:\n  C0=12, C1=24, C2=36, C3=48, C4=60\n  Each octave = 12 notes",
          { "OK", "Cancel" } },
        { { "noteMin", "Note Min:", juce::String(keyboard->noteMin), {} },
          { "noteMax", "Note Max:", juce::String(keyboard->noteMax), {} } },
        [target](int result, const juce::StringPairArray& texts) {
            // Any result other than 1 leaves the range as it was.
            if (result == 1 && target != nullptr)
                applyNoteRange(*target, texts["noteMin"], texts["noteMax"]);
        });
}

void PresetOptionsButton::applyNoteRange(PresetKeyboard& keyboard, const juce::String& minText, const juce::String& maxText)
{
    // Parsed without wrapping, so an absurd entry never lands on a plausible note.
    const int noteMin = CheckedNumbers::readIntText(minText, 0, 127);
    // The minimum is read first because it sets both bounds for the maximum. A minimum of 60
    // allows up to 71; one of 120 allows min(120, 116) + 11 = 127, a shorter range.
    const int highest = juce::jmin(noteMin, 116) + 11;
    keyboard.noteMin = noteMin;
    keyboard.noteMax = juce::jlimit(0, 127, CheckedNumbers::readIntText(maxText, noteMin, highest));
}
