/*
 * Translates between a registration and the positions of the console's controls, in both
 * directions. connect installs the keyboards' callbacks: a recall moves the controls through
 * set(), which also passes the engine along, and a capture reads the same controls back through
 * positionOf(). A page switch stores the registration of the page left and sets the drawbars of
 * the other one. Whatever apply writes, capture must read with the matching conversion, or a
 * stored registration would come back changed.
 */
#include "ConsolePresetBridge.h"

#include "PresetKeyboard.h"

#include "controls/ConsoleControls.h"
#include "controls/ControlIds.h"

namespace {

// handlePageSwitch uses the enumerator's value as a row of pageConfigs, which has two rows, so
// Upper and Lower must be 0 and 1. The pedal has no pages.
bool isPageManual(ManualType manual) { return manual == ManualType::Upper || manual == ManualType::Lower; }

} // namespace

ConsolePresetBridge::ConsolePresetBridge(CorvantheAudioEngine* engineToUse, ControlBoard& boardToUse,
                                         std::function<void()> repaintConsole)
    : engine(engineToUse), board(boardToUse), consoleRepaint(std::move(repaintConsole))
{
}

void ConsolePresetBridge::connect(PresetKeyboard* upper, PresetKeyboard* lower, juce::Button& setButton)
{
    using Keyboard = juce::Component::SafePointer<PresetKeyboard>;
    // The callbacks outlive this call and the button and keyboards may be deleted in any order, so
    // each is held by a SafePointer and tested before use.
    const juce::Component::SafePointer<juce::Button> button(&setButton);
    const Keyboard keyboards[] = { upper, lower };

    for (int i = 0; i < 2; ++i) {
        auto* keyboard = keyboards[i].getComponent();
        if (keyboard == nullptr)
            continue;
        keyboard->onPresetSelected = [this](ManualType m, const PresetData& p) { applyPresetToEngine(m, p); };
        keyboard->getCurrentSettings = [this](ManualType m) { return captureCurrentSettings(m); };
        keyboard->onCancel = [this](ManualType m) { cancelDrawbars(m); };
        keyboard->onPageSwitch = [this](ManualType m, int previous, const PresetData& current) {
            handlePageSwitch(m, previous, current);
        };
        // Save mode ends on both keyboards when either stores or cancels.
        keyboard->onSaveModeEnded = [button, other = keyboards[1 - i]] {
            // Silent, so that onClick does not run and set saveMode on both keyboards again.
            if (button != nullptr)
                button->setToggleState(false, juce::dontSendNotification);
            if (other != nullptr) {
                other->saveMode = false;
                other->repaintKeys();
            }
        };
    }
    setButton.onClick = [button, upper = keyboards[0], lower = keyboards[1]] {
        for (auto* keyboard : { upper.getComponent(), lower.getComponent() })
            if (keyboard != nullptr && button != nullptr) {
                keyboard->saveMode = button->getToggleState();
                keyboard->repaintKeys();
            }
    };
}

void ConsolePresetBridge::applyPresetToEngine(ManualType manual, const PresetData& preset)
{
    if (!isEngineRunning())
        return;
    setDrawbars(manual, preset);

    // Percussion is recalled for the upper manual only. percVol runs opposite to percSoft: a soft
    // preset puts the control at 0, and captureCurrentSettings negates it back.
    if (manual == ManualType::Upper) {
        set("percOnOff", preset.percOn);
        // With percussion off its other three settings stay as they are.
        if (preset.percOn) {
            set("percVol", !preset.percSoft);
            set("percDecay", preset.percFast);
            set("percHarm", preset.perc3rd);
        }
    }

    // The vibrato type and rotary speed serve the whole organ, whichever manual recalled them.
    if (const int position = getVibratoPositionForMode(preset.vibratoMode); position >= 0)
        set("vibratoType", position);
    // Mode 0 switches vibrato off for both manuals, whichever recalled it. Other modes touch only
    // the recalling manual's switch, and a pedal recall touches neither.
    if (preset.vibratoMode == 0) {
        // No vibrato at all.
        set("vibUpper", 0);
        set("vibLower", 0);
    } else if (manual == ManualType::Upper) {
        set("vibUpper", preset.vibratoUpper);
    } else if (manual == ManualType::Lower) {
        set("vibLower", preset.vibratoLower);
    }

    // A speed outside 0 to 2 leaves the rotary control where it is.
    if (preset.rotarySpeed >= 0 && preset.rotarySpeed <= 2)
        set("leslie", preset.rotarySpeed);
    // reverbMix is a share of the control's range, not a position. A mix of 0 leaves the reverb as
    // it stands.
    if (preset.reverbMix > 0.0f)
        set("reverb", ConsoleControls::positionAtShare(*ConsoleControls::find("reverb"), preset.reverbMix));
    repaintConsole();
}

PresetData ConsolePresetBridge::captureCurrentSettings(ManualType manual) const
{
    PresetData preset;
    preset.name = "Custom " + juce::String(manual == ManualType::Upper   ? "Upper"
                                           : manual == ManualType::Lower ? "Lower"
                                                                         : "Pedal");
    // The cast drops the fraction before the limit applies: 7.6 is kept as 7, and 9 as 8.
    for (int i = 0; i < getNumDrawbars(manual); ++i)
        preset.drawbars[static_cast<size_t>(i)] = juce::jlimit(0, 8, static_cast<int>(positionOf(ControlIds::drawbarId(manual, i))));
    // For the other manuals the percussion fields keep PresetData's defaults.
    if (manual == ManualType::Upper) {
        preset.percOn = isOn("percOnOff");
        preset.percSoft = !isOn("percVol");
        preset.percFast = isOn("percDecay");
        preset.perc3rd = isOn("percHarm");
    }
    preset.vibratoMode = getVibratoModeForPosition(juce::roundToInt(positionOf("vibratoType")));
    // Both switches are captured for any manual, though a recall uses only the one of its own
    // manual.
    preset.vibratoUpper = isOn("vibUpper");
    preset.vibratoLower = isOn("vibLower");
    preset.rotarySpeed = ConsoleControls::wholePosition(*ConsoleControls::find("leslie"), positionOf("leslie"));
    const auto& reverb = *ConsoleControls::find("reverb");
    preset.reverbMix = static_cast<float>(ConsoleControls::shareOfRange(reverb, positionOf("reverb")));
    return preset;
}

void ConsolePresetBridge::cancelDrawbars(ManualType manual)
{
    if (!isEngineRunning())
        return;
    PresetData allIn;  // every drawbar at 8
    // Percussion, vibrato, rotary speed and reverb stay as they are.
    setDrawbars(manual, allIn);
    repaintConsole();
}

void ConsolePresetBridge::handlePageSwitch(ManualType manual, int previousPage, const PresetData& current)
{
    // Must come before current is stored, since filling the pages afterwards would overwrite it.
    initializePageConfigs();
    if (!isPageManual(manual) || (previousPage != 0 && previousPage != 1))
        return;
    const auto row = static_cast<size_t>(manual);
    // Leaving page 0 stores current in column 0 and takes the drawbars from column 1; leaving page
    // 1 does the reverse.
    pageConfigs[row][previousPage] = current;
    const auto& entered = pageConfigs[row][previousPage == 0 ? 1 : 0];
    // Only the drawbars change with the page.
    setDrawbars(manual, entered);
    repaintConsole();
}

void ConsolePresetBridge::initializePageConfigs()
{
    // Without this flag each page switch would reset the kept registrations to full drawbars.
    if (pageConfigsInitialized)
        return;
    for (auto& manual : pageConfigs)
        for (int page = 0; page < 2; ++page) {
            manual[page].drawbars.fill(8);
            manual[page].name = page == 0 ? "Page A" : "Page B";
        }
    pageConfigsInitialized = true;
}

void ConsolePresetBridge::set(const juce::String& id, double position) const
{
    // An id without a control is skipped silently, so a misspelt one shows only as a control that
    // does not move.
    if (const auto* control = ConsoleControls::find(id))
        ConsoleControls::moveAndSend(engine, *control, position, &board, ControlBoard::Reaction::none);
}

double ConsolePresetBridge::positionOf(const juce::String& id) const
{
    return board.controlPosition(id);
}

void ConsolePresetBridge::setDrawbars(ManualType manual, const PresetData& preset) const
{
    for (int i = 0; i < getNumDrawbars(manual); ++i)
        set(ControlIds::drawbarId(manual, i), preset.drawbars[static_cast<size_t>(i)]);
}

void ConsolePresetBridge::repaintConsole() const
{
    // Calling an empty std::function would throw, so a bridge made without a repaint callback
    // needs this test.
    if (consoleRepaint)
        consoleRepaint();
}
