// The console's "..." button: a menu of both preset keyboards' MIDI options
// (notes, programme changes, note range, channel) and a dialog for a free
// note range. The options live in memory only. Message thread only.
#pragma once


#include <juce_gui_basics/juce_gui_basics.h>

class PresetKeyboard;

class PresetOptionsButton : public juce::TextButton {
public:
    // The lower submenu's ids are the upper's plus this.
    static constexpr int lowerIdOffset = 100;

    // Either keyboard may be null.
    PresetOptionsButton(PresetKeyboard* upper, PresetKeyboard* lower);
    ~PresetOptionsButton() override;

    juce::PopupMenu getPresetOptionsMenu() const;
    void showPresetOptionsMenu();
    void handlePresetOptionsResult(int result);

    // Nothing for a null keyboard.
    void showCustomNoteRangeDialog(PresetKeyboard* keyboard, const juce::String& manualName);
    // The dialog's OK step: a range of at most twelve notes within 0-127.
    static void applyNoteRange(PresetKeyboard& keyboard, const juce::String& minText, const juce::String& maxText);

private:
    juce::Component::SafePointer<PresetKeyboard> upperKeyboard, lowerKeyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetOptionsButton)
};
