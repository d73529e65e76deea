/*
 * Draws the twelve preset keys with their lamps and turns key presses into recalls, stores,
 * cancels and page switches. A click reaches keyboardState through the key view, comes back as
 * handleNoteOn and ends in handleKeyPress, which changes the state and reports through the
 * callbacks. Colours and lamps are worked out from that state at each paint, so a change shows
 * only after repaintKeys. The page shown and the bank used for recall and store are separate
 * values: the page keys change only the page.
 */
#include "PresetKeyboard.h"

#include "common/MessageBoxes.h"

namespace {

// Left edge of each key's lamp, in pixels from key 0 to key 11; the values fit the fixed width of
// 161.
constexpr float ledX[PresetKeyboard::numKeys] = { 4.5f,  18.5f, 31.5f,  44.5f,  57.5f,  71.5f,
                                                  85.5f, 98.5f, 111.5f, 124.5f, 137.5f, 151.5f };
constexpr float ledSize = 5.0f;
// Shared by the key view and the lamp height, so the lamps stay centred on the black keys if this
// changes.
constexpr float blackNoteLength = 0.6f;
// A multiple of 12, which lets handleNoteOn find the key with a remainder while the drawing code
// subtracts this note.
constexpr int lowestNote = 60;

bool isPresetKey(int key) { return key >= 1 && key <= PresetFiles::numSlots; }

} // namespace

CustomMidiKeyboardComponent::CustomMidiKeyboardComponent(juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent(state, orientation), relight(*this, state)
{
}

CustomMidiKeyboardComponent::~CustomMidiKeyboardComponent() = default;

juce::Colour CustomMidiKeyboardComponent::getKeyColour(int key, bool isBlack) const
{
    if (isPresetKey(key) && isKeyFilled && isKeyFilled(key))
        return juce::Colour(0xffff8000);
    // Without a callback the page is -1, which matches neither page key.
    const int page = getCurrentPage ? getCurrentPage() : -1;
    if ((key == PresetKeyboard::pageAKey && page == 0) || (key == PresetKeyboard::pageBKey && page == 1))
        return juce::Colour(0xff00cc00);
    return isBlack ? juce::Colour(0xff2a2a2a) : juce::Colour(0xffffffff);
}

void CustomMidiKeyboardComponent::drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                bool isDown, bool isOver, juce::Colour, juce::Colour)
{
    // The base class's colours are ignored. A pressed key takes precedence over a hovered one, as
    // the mouse is normally over the key it presses.
    auto colour = getKeyColour(midiNoteNumber - lowestNote, false);
    if (isDown)
        colour = colour.brighter(0.5f);
    else if (isOver)
        colour = colour.brighter(0.2f);
    g.setColour(colour);
    g.fillRect(area);
    g.setColour(juce::Colours::grey);
    g.drawRect(area, 1.0f);
}

void CustomMidiKeyboardComponent::drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                bool isDown, bool isOver, juce::Colour)
{
    // Black keys darken when pressed, where white keys brighten.
    auto colour = getKeyColour(midiNoteNumber - lowestNote, true);
    if (isDown)
        colour = colour.darker(0.4f);
    else if (isOver)
        colour = colour.brighter(0.15f);
    g.setColour(colour);
    g.fillRect(area);
    g.setColour(juce::Colours::darkgrey);
    g.drawRect(area, 1.0f);
}

PresetKeyboard::PresetKeyboard(ManualType manual)
    : banks(manual), manualType(manual), keyView(keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setName("PresetKeyboard_" + getManualName(manual));

    keyView.setAvailableRange(lowestNote, lowestNote + numKeys - 1);
    keyView.setLowestVisibleKey(lowestNote);
    // Seven white keys of 23 pixels make 161, the width set below; change the two together, and
    // ledX with them.
    keyView.setKeyWidth(23.0f);
    keyView.setBlackNoteLengthProportion(blackNoteLength);
    keyView.setScrollButtonsVisible(false);
    // Typing must never press a preset key: key 0 would cancel the drawbars.
    keyView.setWantsKeyboardFocus(false);
    keyView.setMouseClickGrabsKeyboardFocus(false);
    keyView.clearKeyMappings();
    // Both lambdas hold this; the key view is a member, so it cannot outlive the keyboard they
    // point to.
    keyView.isKeyFilled = [this](int key) { return isKeyFilled(key); };
    keyView.getCurrentPage = [this] { return currentPage; };
    addAndMakeVisible(keyView);
    keyboardState.addListener(this);

    setSize(161, manual == ManualType::Pedal ? 80 : 120);
}

PresetKeyboard::~PresetKeyboard()
{
    // Done here because keyboardState is still alive; members are destroyed after this body.
    keyboardState.removeListener(this);
}

void PresetKeyboard::handleKeyPress(int key)
{
    // In save mode key 0 only leaves that mode: the drawbars are not cancelled and the last key
    // stays remembered.
    if (key == 0) {
        if (saveMode) {
            saveMode = false;
            if (onSaveModeEnded)
                onSaveModeEnded();
            repaintKeys();
        } else if (onCancel) {
            // Cleared before the callback, so a listener that asks for the lamps already sees no
            // preset key lit.
            lastPressedKey = -1;
            onCancel(manualType);
            repaintKeys();
        }
    } else if (isPresetKey(key)) {
        if (saveMode) {
            // A store that could not be written leaves the key as it was.
            if (savePresetToSlot(key))
                lastPressedKey = key;
            // Save mode ends whether or not the store worked, and before the callback, so the
            // listener sees it off.
            saveMode = false;
            if (onSaveModeEnded)
                onSaveModeEnded();
        } else {
            // A copy, so a callback that changes the banks cannot alter the registration being
            // recalled. A custom bank gives a default record, whose empty name makes the press act
            // as a cancel.
            const auto preset = isStoredBank()
                                    ? banks.bankPresets[static_cast<size_t>(currentBank)][static_cast<size_t>(key - 1)]
                                    : PresetData();
            // Set for an empty slot too, so the lamp shows the pressed key even when the press
            // cancels.
            lastPressedKey = key;
            if (preset.isEmptySlot()) {
                if (onCancel)
                    onCancel(manualType);
            } else if (onPresetSelected) {
                onPresetSelected(manualType, preset);
            }
        }
        repaintKeys();
    } else if (key == pageAKey || key == pageBKey) {
        // getLedState lets a remembered preset key hide the page lamps, so it must be forgotten
        // for the page lamp to show.
        lastPressedKey = -1;
        const int page = key == pageAKey ? 0 : 1;
        if (page != currentPage) {
            // Taken before the page changes, so the callback receives what was set on the page
            // being left.
            const auto current = getCurrentSettings ? getCurrentSettings(manualType) : PresetData();
            const int previousPage = currentPage;
            // Changed before the callback, which therefore sees the new page in getCurrentPage and
            // gets the old one as an argument.
            currentPage = page;
            if (onPageSwitch)
                onPageSwitch(manualType, previousPage, current);
        }
        repaintKeys();
    }
}

bool PresetKeyboard::savePresetToSlot(int key)
{
    if (!isPresetKey(key))
        return false;
    auto preset = getCurrentSettings ? getCurrentSettings(manualType) : PresetData();
    // The name also marks the slot as used: with an empty name isEmptySlot would count the stored
    // registration as none.
    preset.name = "Preset " + juce::String(key);
    const bool stored = isStoredBank();
    const auto written = banks.storeInSlot(currentBank, key, preset);
    repaintKeys();

    // The failed write is tested first, so on a custom bank a write error is shown in place of the
    // notice that nothing was stored.
    if (written.failed())
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Preset Not Saved",
                                  "Could not write the preset bank file:\n" + written.getErrorMessage());
    else if (!stored)
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Preset Not Saved",
                                  "Custom banks hold no registrations: nothing was stored in Preset "
                                      + juce::String(key) + ".");
    else
        MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Preset Saved",
                                  "Drawbar settings saved to Preset " + juce::String(key) + " (Bank "
                                      + (currentBank == 0 ? "A" : "B") + ")");
    return written.wasOk();
}

bool PresetKeyboard::isKeyFilled(int key) const
{
    // The order matters: both tests must pass before key and bank serve as indices, as a custom
    // bank number lies outside the array.
    return isPresetKey(key) && isStoredBank()
           && !banks.bankPresets[static_cast<size_t>(currentBank)][static_cast<size_t>(key - 1)].isEmptySlot();
}

PresetKeyboard::Led PresetKeyboard::getLedState(int key) const
{
    if (key < 1 || key >= numKeys)
        return Led::none;
    // The first rule that applies wins: save mode, then the last preset key, then the page. With
    // key 3 pressed on page B, key 3 is orange and key 11 stays off.
    if (saveMode)
        return isPresetKey(key) ? Led::orange : Led::off;
    if (isPresetKey(lastPressedKey))
        return key == lastPressedKey ? Led::orange : Led::off;
    if ((key == pageAKey && currentPage == 0) || (key == pageBKey && currentPage == 1))
        return Led::red;
    return Led::off;
}

void PresetKeyboard::repaintKeys()
{
    keyView.repaint();
    repaint();
}

void PresetKeyboard::paintOverChildren(juce::Graphics& g)
{
    // Centres the lamp on the black key's length: at height 120 that is 120 * 0.6 / 2 - 2.5 =
    // 33.5, at the pedal's 80 it is 21.5.
    const float y = static_cast<float>(getHeight()) * blackNoteLength * 0.5f - ledSize * 0.5f;
    for (int key = 0; key < numKeys; ++key)
        drawLed(g, ledX[key], y, ledSize, key);
    // Drawn over the keys, which cover the whole keyboard.
    if (saveMode) {
        g.setColour(juce::Colour(0xffff8000));
        g.drawRect(getLocalBounds().toFloat(), 3.0f);
    }
}

void PresetKeyboard::drawLed(juce::Graphics& g, float x, float y, float size, int key) const
{
    const auto state = getLedState(key);
    if (state == Led::none)
        return;
    if (state == Led::off) {
        g.setColour(juce::Colour(0x44000000));
        g.fillEllipse(x + 0.5f, y + 0.5f, size, size);
        g.setColour(juce::Colour(0xff555555));
        g.fillEllipse(x, y, size, size);
        g.setColour(juce::Colour(0xff333333));
        g.drawEllipse(x, y, size, size, 0.5f);
        return;
    }
    const bool isOrange = state == Led::orange;
    g.setColour(juce::Colour(0x88000000));
    g.fillEllipse(x + 1.0f, y + 1.0f, size, size);
    g.setColour(juce::Colour(isOrange ? 0xffff6600 : 0xffff0000));
    g.fillEllipse(x, y, size, size);
    // A half-transparent spot of 40% of the size, near the upper left, drawn after the body so
    // that it reads as a reflection.
    g.setColour(juce::Colour(isOrange ? 0xaaffdd88 : 0xaaffaaaa));
    g.fillEllipse(x + 1.0f, y + 1.0f, size * 0.4f, size * 0.4f);
    g.setColour(juce::Colour(isOrange ? 0xffaa4400 : 0xffaa0000));
    g.drawEllipse(x, y, size, size, 1.0f);
}

void PresetKeyboard::resized() { keyView.setBounds(getLocalBounds()); }

void PresetKeyboard::handleNoteOn(juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    // Note 60 gives key 0 and note 71 key 11.
    handleKeyPress(midiNoteNumber % numKeys);
}
