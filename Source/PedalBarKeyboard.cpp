#include "PedalBarKeyboard.h"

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
    keyLit[static_cast<size_t>(key)] = true;
    state.noteOn(1, lowestNote + key, 1.0f);
    repaint();
}

void PedalBarKeyboard::release(int key)
{
    // Whoever lit it (the mouse, mirrored MIDI, playback): every channel that
    // holds the note lets go.
    const int note = lowestNote + key;
    for (int channel = 1; channel <= 16; ++channel)
        if (state.isNoteOn(channel, note))
            state.noteOff(channel, note, 0.0f);
    keyLit[static_cast<size_t>(key)] = false;
    repaint();
}

void PedalBarKeyboard::mouseDown(const juce::MouseEvent& e)
{
    isPopupGesture = e.mods.isPopupMenu();
    if (isPopupGesture) {
        showContextMenu();
        return;
    }
    const int key = getKeyAt(e.position.x);
    if (key < 0)
        return;
    heldKey = key;
    press(key);
}

void PedalBarKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    if (isPopupGesture)
        return;
    const int key = getKeyAt(e.position.x);
    if (key < 0)
        return;
    for (int other = 0; other < numKeys; ++other)
        if (other != key && keyLit[static_cast<size_t>(other)])
            release(other);
    if (!keyLit[static_cast<size_t>(key)])
        press(key);
    heldKey = key;
}

void PedalBarKeyboard::mouseUp(const juce::MouseEvent&)
{
    // Wherever the pointer is now, the key the mouse holds is let go.
    if (!isPopupGesture && heldKey >= 0)
        release(heldKey);
    heldKey = -1;
    isPopupGesture = false;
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
