#include "CustomMidiKeyboard.h"

#include "midi/UIKeyboardNoteHandler.h"

namespace {
// The key view's own layout of the computer keys, from C5 up.
constexpr char typedKeys[] = "awsedftgyhujkolp;";
constexpr int firstTypedNote = 72;
constexpr float typedVelocity = 1.0f;  // the key view's own
}  // namespace

CustomMidiKeyboard::CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation)
    : PopupClicksIgnored(state, orientation), KeyboardRoutingMenu(*this, RoutingMenu::forManual()),
      keyboardState(state), relight(*this, state)
{
    // Middle C is C4, as the routing menu and every other note name of the organ say.
    setOctaveForMiddleC(4);
    // The key view would play the keys on the mouse's channel.
    clearKeyMappings();
}

CustomMidiKeyboard::~CustomMidiKeyboard() = default;

void CustomMidiKeyboard::mouseDown(const juce::MouseEvent& e)
{
    PopupClicksIgnored::mouseDown(e);
    if (e.mods.isPopupMenu())
        showContextMenu();
}

bool CustomMidiKeyboard::keyPressed(const juce::KeyPress& key)
{
    for (const char* c = typedKeys; *c != 0; ++c)
        if (key == juce::KeyPress(*c, 0, 0))
            return true;
    return PopupClicksIgnored::keyPressed(key);
}

bool CustomMidiKeyboard::keyStateChanged(bool isKeyDown)
{
    bool used = false;
    for (int i = 0; typedKeys[i] != 0; ++i) {
        const int note = firstTypedNote + i;
        const bool down = juce::KeyPress(typedKeys[i], 0, 0).isCurrentlyDown();
        if (down == typedNotes[static_cast<size_t>(note)])
            continue;
        if (down && !mayPress()) {
            used = true;
            continue;
        }
        typedNotes.set(static_cast<size_t>(note), down);
        if (down)
            keyboardState.noteOn(UIKeyboardNoteHandler::computerKeyChannel, note, typedVelocity);
        else
            keyboardState.noteOff(UIKeyboardNoteHandler::computerKeyChannel, note, 0.0f);
        used = true;
    }
    return PopupClicksIgnored::keyStateChanged(isKeyDown) || used;
}

void CustomMidiKeyboard::focusLost(FocusChangeType)
{
    releaseTypedNotes();
}

void CustomMidiKeyboard::releaseTypedNotes()
{
    for (int note = 0; note < 128; ++note)
        if (typedNotes[static_cast<size_t>(note)])
            keyboardState.noteOff(UIKeyboardNoteHandler::computerKeyChannel, note, 0.0f);
    typedNotes.reset();
}

bool CustomMidiKeyboard::mayPress()
{
    if (!isSilent || !isSilent())
        return true;
    if (onSilentPress)
        onSilentPress();
    return false;
}

bool CustomMidiKeyboard::mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e)
{
    return mayPress() && PopupClicksIgnored::mouseDownOnKey(midiNoteNumber, e);
}

bool CustomMidiKeyboard::mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e)
{
    return mayPress() && PopupClicksIgnored::mouseDraggedToKey(midiNoteNumber, e);
}
