#include "PedalBarKeyboard.h"

#include "midi/UIKeyboardNoteHandler.h"

namespace {
constexpr float narrowGap = 5.0f;
constexpr float wideGap = 20.0f;  // after E and B, where a pedal board has no sharp
constexpr int allChannels = 0xffff;
const juce::Colour background { 0xff1a1a1a };
const juce::Colour litGrey { 0xff808080 };
}  // namespace

PedalBarKeyboard::PedalBarKeyboard(juce::MidiKeyboardState& stateToUse, int lowest, int highest)
    : KeyboardRoutingMenu(*this, RoutingMenu::forPedal()),
      lowestNote(lowest),
      highestNote(highest),
      numKeys(juce::jmax(0, highest - lowest + 1)),
      keyLit(static_cast<size_t>(numKeys), false),
      state(stateToUse)
{
    setName("PedalBarKeyboard");
    for (int i = 0; i < numKeys; ++i) {
        const int pitchClass = (lowestNote + i) % 12;
        keyGaps.push_back(pitchClass == 4 || pitchClass == 11 ? wideGap : narrowGap);
    }
    state.addListener(this);
}

PedalBarKeyboard::~PedalBarKeyboard()
{
    state.removeListener(this);
}

float PedalBarKeyboard::getKeyX(int key) const
{
    float x = 0.0f;
    for (int i = 0; i < key && i < numKeys; ++i)
        x += keyWidth + keyGaps[static_cast<size_t>(i)];
    return x;
}

int PedalBarKeyboard::getKeyAt(float x) const
{
    if (x < 0.0f)
        return -1;
    float slotEnd = 0.0f;
    for (int i = 0; i < numKeys; ++i) {
        slotEnd += keyWidth + keyGaps[static_cast<size_t>(i)];
        if (x < slotEnd)
            return i;
    }
    return -1;
}

bool PedalBarKeyboard::isBlackKey(int key) const
{
    switch ((lowestNote + key) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

void PedalBarKeyboard::press(int key)
{
    if (isSilent && isSilent()) {
        if (onSilentPress)
            onSilentPress();
        return;
    }
    heldKey = key;
    state.noteOn(UIKeyboardNoteHandler::mouseChannel, lowestNote + key, 1.0f);
}

void PedalBarKeyboard::releaseHeldKey()
{
    // Only the mouse's hold: a pedal that MIDI or playback holds as well
    // sounds on, and stays lit, until they let go too.
    if (heldKey >= 0)
        state.noteOff(UIKeyboardNoteHandler::mouseChannel, lowestNote + heldKey, 0.0f);
    heldKey = -1;
}

void PedalBarKeyboard::mouseDown(const juce::MouseEvent& e)
{
    isPopupGesture = e.mods.isPopupMenu();
    if (isPopupGesture) {
        showContextMenu();
        return;
    }
    // A press whose release never came (see mouseExit) lets go first.
    releaseHeldKey();
    const int key = getKeyAt(e.position.x);
    if (key >= 0)
        press(key);
}

void PedalBarKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    if (isPopupGesture)
        return;
    // A glide: from the key the mouse holds to the one under it.
    const int key = getKeyAt(e.position.x);
    if (key < 0 || key == heldKey)
        return;
    releaseHeldKey();
    press(key);
}

void PedalBarKeyboard::mouseUp(const juce::MouseEvent&)
{
    // Wherever the pointer is now, the key the mouse holds is let go.
    if (!isPopupGesture)
        releaseHeldKey();
    isPopupGesture = false;
}

void PedalBarKeyboard::mouseExit(const juce::MouseEvent&)
{
    // A box that opens while a pedal is held sends this, and then keeps the
    // release from the board when the press had been kept from it by an
    // earlier box: let go now, as the manuals' keys do.
    releaseHeldKey();
}

void PedalBarKeyboard::handleNoteOn(juce::MidiKeyboardState*, int, int note, float)
{
    const int key = note - lowestNote;
    if (key < 0 || key >= numKeys)
        return;
    keyLit[static_cast<size_t>(key)] = true;
    repaint();
}

void PedalBarKeyboard::handleNoteOff(juce::MidiKeyboardState*, int, int note, float)
{
    const int key = note - lowestNote;
    if (key < 0 || key >= numKeys)
        return;
    // Lit while any channel still holds it.
    keyLit[static_cast<size_t>(key)] = state.isNoteOnForChannels(allChannels, note);
    repaint();
}

void PedalBarKeyboard::paint(juce::Graphics& g)
{
    g.fillAll(background);
    const float h = static_cast<float>(getHeight());
    float x = 0.0f;
    for (int i = 0; i < numKeys; ++i) {
        const juce::Rectangle<float> key(x, 0.0f, keyWidth, h);
        const bool lit = keyLit[static_cast<size_t>(i)];
        const bool black = isBlackKey(i);
        const auto& picture = keyImages[(black ? 2 : 0) + (lit ? 1 : 0)];
        if (picture.isValid()) {
            g.drawImage(picture, key);
        } else {
            g.setColour(lit ? litGrey : (black ? juce::Colours::black : juce::Colours::white));
            g.fillRect(key);
            g.setColour(litGrey);
            g.drawRect(key, 1.0f);
        }
        x += keyWidth + keyGaps[static_cast<size_t>(i)];
    }
}
