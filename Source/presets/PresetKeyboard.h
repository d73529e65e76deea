// The preset keys of one manual: key 0 cancels, keys 1-9 recall (or, in save
// mode, store) the registrations of the current bank, keys 10 and 11 switch
// page A and B. The keyboard holds its manual's banks (PresetBanks) and is
// their view: keys and lamps. It never touches the engine: it reports through
// its callbacks, which the console fills. Message thread only.
#pragma once

#include "common/KeyRelightTimer.h"
#include "PresetBanks.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The drawn octave: notes 60-71, coloured by what each key holds.
class CustomMidiKeyboardComponent : public juce::MidiKeyboardComponent {
public:
    CustomMidiKeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation);
    ~CustomMidiKeyboardComponent() override;

    // key = note - 60.
    juce::Colour getKeyColour(int key, bool isBlack) const;

    // Whether preset key 1-9 holds a registration, and the page shown (0 A,
    // 1 B): asked at every paint. Unset, every key is empty and no page lit.
    std::function<bool(int key)> isKeyFilled;
    std::function<int()> getCurrentPage;

    void drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                       juce::Colour noteFillColour) override;

private:
    KeyRelightTimer relight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMidiKeyboardComponent)
};

class PresetKeyboard : public juce::Component, public juce::MidiKeyboardState::Listener {
public:
    static constexpr int numKeys = 12;
    static constexpr int pageAKey = 10;
    static constexpr int pageBKey = 11;

    // Reads the manual's bank files.
    explicit PresetKeyboard(ManualType manual);
    ~PresetKeyboard() override;

    std::function<void()> onSaveModeEnded;
    std::function<void()> onBanksChanged;
    std::function<void(ManualType, const PresetData&)> onPresetSelected;
    std::function<PresetData(ManualType)> getCurrentSettings;
    std::function<void(ManualType)> onCancel;
    std::function<void(ManualType, int previousPage, const PresetData& current)> onPageSwitch;

    // Keys outside 0-11 do nothing.
    void handleKeyPress(int key);
    // Stores the current registration into slot key (1-9) of the current bank,
    // writes both bank files and says whether that worked. False when they
    // could not be written: the slot then holds what it held before.
    bool savePresetToSlot(int key);

    PresetBanks& getBanks() { return banks; }
    const PresetBanks& getBanks() const { return banks; }
    // Whether key 1-9 holds a registration in the current bank.
    bool isKeyFilled(int key) const;

    enum class Led { none, off, orange, red };
    Led getLedState(int key) const;

    ManualType getManualType() const { return manualType; }
    int getLastPressedKey() const { return lastPressedKey; }
    int getCurrentPage() const { return currentPage; }
    // Bank A or B (0 or 1) holds registrations; a custom bank holds none.
    bool isStoredBank() const { return currentBank == 0 || currentBank == 1; }
    CustomMidiKeyboardComponent& getKeyView() { return keyView; }
    // The key view, then the keyboard: whoever changes what the keys show calls it.
    void repaintKeys();

    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override {}

    // Written by the console's SET button and bank selector; it repaints.
    int currentBank = 0;  // 0 A, 1 B, 2+ custom bank currentBank - 2
    bool saveMode = false;
    // The MIDI options: memory only, every start begins with these.
    bool receiveMidiNotes = true;
    int midiChannel = -1;  // -1: the manual's own channel (upper 0, lower 1, pedal 2)
    int noteMin = 24;
    int noteMax = 35;
    bool receiveProgramChange = false;

private:
    void drawLed(juce::Graphics& g, float x, float y, float size, int key) const;

    PresetBanks banks;
    const ManualType manualType;
    juce::MidiKeyboardState keyboardState;
    CustomMidiKeyboardComponent keyView;
    int lastPressedKey = -1;
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetKeyboard)
};
