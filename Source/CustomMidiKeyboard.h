// An on-screen manual: JUCE's horizontal key view of the manual's keyboard
// state (the mouse plays channel 1, velocity from the click height), the
// computer keys on a channel of their own, so that a key held by both sounds
// until both let go, and a right-click menu that edits the manual's MIDI
// routing and saves it at once.
// A typed note starts at its key's press on the manual that has the keys
// and ends at that key's release, wherever the keys are by then. A release
// this manual never receives (taken by a menu, by the other manual, by
// another program, or by nobody) is found by a look at the X server's keys,
// made every checkMs while a key this manual knows as down is held, and at
// no other time.
#pragma once

#include "common/KeyRelightTimer.h"
#include "common/Scheduler.h"
#include "KeyboardRoutingMenu.h"
#include "PopupClicksIgnored.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cstdint>
#include <optional>

class CustomMidiKeyboard : public PopupClicksIgnored<juce::MidiKeyboardComponent>, public KeyboardRoutingMenu {
public:
    // The scheduler times the looks for releases; it must outlive this.
    CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation,
                       Scheduler& scheduler = Scheduler::system());
    ~CustomMidiKeyboard() override;

    // A right click opens the routing menu, plays nothing and leaves the
    // keys where they were; a left click gives them to this manual.
    void mouseDown(const juce::MouseEvent& e) override;
    // The pointer has left the keys: JUCE gives the place under a window that
    // came over them (the routing menu), where no key is hovered.
    void mouseExit(const juce::MouseEvent& e) override;
    // The keys a, w, s, e, d, f, t, g, y, h, u, j, k, o, l, p and ; play
    // notes 72 to 88 while they are down.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    // Keys already down when the keys arrive were pressed elsewhere: they
    // play nothing here until they have been let go.
    void focusGained(FocusChangeType cause) override;
    // Lets go of nothing: a typed note ends at its key's release, and what
    // the mouse holds at the mouse's, which comes back to the key it pressed
    // wherever the keys are. The window system moves the keys about as
    // windows open and close, even during a press.
    void focusLost(FocusChangeType cause) override;

    // While a key this manual knows as down is held, the X server is asked
    // this often whether it still is.
    static constexpr int checkMs = 20;
    bool isCheckingKeys() const { return isCheckDue; }

    // The record the menu edits: 0 upper, 1 lower, 2 pedal.
    int manual = 0;

    // Asked as a key goes down, by the mouse or a computer key: while true
    // nothing would sound, so the key stays up and onSilentPress is called.
    std::function<bool()> isSilent;
    std::function<void()> onSilentPress;

private:
    bool mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    // False, having said so, while nothing would sound.
    bool mayPress();
    int getRoutedManual() const override { return manual; }

    static constexpr int numTypedKeys = 17;
    // A computer key as this manual knows it.
    enum class Typed : unsigned char {
        up,
        sounding,  // pressed here, its note struck (a panic or a restart may
                   // have ended it since: its release then ends nothing)
        waiting,   // down, its press made no note here: pressed before the
                   // keys came, or while nothing could sound; it plays again
                   // once let go
    };
    void press(int key);
    void release(int key);
    // Its release handled: the note ends now, or as long after its press was
    // handled as the key was held, when both came while the program was busy.
    void letGo(int key);
    void endNote(int key);
    void checkKeysSoon();
    void checkKeys();

    juce::MidiKeyboardState& keyboardState;
    Scheduler& scheduler;
    KeyRelightTimer relight;
    std::array<Typed, numTypedKeys> typed {};
    // How a sounding key's press came: its time on the server, and whether
    // the key was up again there by the time the press was handled.
    struct Press {
        std::optional<std::uint32_t> serverTime;
        bool upWhenHandled = false;
        int ending = 0;  // a later end of its note, while due; 0 when none
    };
    std::array<Press, numTypedKeys> presses {};
    int nextEnding = 0;
    bool isCheckDue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMidiKeyboard)
};
