#include "ConsolePresetBridge.h"

#include "PresetKeyboard.h"

namespace {

using Engine = CorvantheAudioEngine;

Engine::Manual toFacade(ManualType manual) { return static_cast<Engine::Manual>(manual); }

bool isPageManual(ManualType manual) { return manual == ManualType::Upper || manual == ManualType::Lower; }

} // namespace

ConsolePresetBridge::ConsolePresetBridge(CorvantheAudioEngine* engineToUse, Controls controlsToUse)
    : engine(engineToUse), controls(std::move(controlsToUse))
{
}

void ConsolePresetBridge::connect(PresetKeyboard* upper, PresetKeyboard* lower, juce::Button& setButton)
{
    using Keyboard = juce::Component::SafePointer<PresetKeyboard>;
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
    setDrawbars(manual, preset, getNumDrawbars(manual), true);

    if (manual == ManualType::Upper) {
        engine->setPercussion(preset.percOn);
        setToggle(Toggle::percOn, preset.percOn);
        // With percussion off its other three settings stay as they are.
        if (preset.percOn) {
            engine->setPercussionVolume(preset.percSoft ? Engine::PercVolume::Soft : Engine::PercVolume::Normal);
            setToggle(Toggle::percVol, !preset.percSoft);
            engine->setPercussionDecay(preset.percFast ? Engine::PercDecay::Fast : Engine::PercDecay::Slow);
            setToggle(Toggle::percDecay, preset.percFast);
            engine->setPercussionHarmonic(preset.perc3rd ? Engine::PercHarm::Third : Engine::PercHarm::Second);
            setToggle(Toggle::percHarm, preset.perc3rd);
        }
    }

    // The vibrato type and rotary speed serve the whole organ, whichever manual recalled them.
    const int position = getVibratoPositionForMode(preset.vibratoMode);
    if (position >= 0) {
        engine->setVibratoType(position);
        if (auto* knob = getKnob(controls.getVibratoTypeKnob))
            knob->setValue(position, juce::dontSendNotification);
    }
    const auto applySwitch = [this](Toggle toggle, bool on) {
        if (getToggle(toggle) == nullptr)
            return;
        if (toggle == Toggle::vibUpper)
            engine->setVibratoUpper(on);
        else
            engine->setVibratoLower(on);
        setToggle(toggle, on);
    };
    if (preset.vibratoMode == 0) {
        // No vibrato at all.
        applySwitch(Toggle::vibUpper, false);
        applySwitch(Toggle::vibLower, false);
    } else if (manual == ManualType::Upper) {
        applySwitch(Toggle::vibUpper, preset.vibratoUpper);
    } else if (manual == ManualType::Lower) {
        applySwitch(Toggle::vibLower, preset.vibratoLower);
    }

    if (preset.rotarySpeed >= 0 && preset.rotarySpeed <= 2) {
        engine->setRotarySpeed(static_cast<Engine::RotarySpeed>(preset.rotarySpeed));
        if (controls.setRotaryPosition)
            controls.setRotaryPosition(preset.rotarySpeed);
    }
    if (preset.reverbMix > 0.0f) {
        engine->setReverb(preset.reverbMix);
        if (auto* knob = getKnob(controls.getReverbKnob))
            knob->setValue(preset.reverbMix * 127.0, juce::dontSendNotification);
    }
    repaintConsole();
}

PresetData ConsolePresetBridge::captureCurrentSettings(ManualType manual) const
{
    PresetData preset;
    preset.name = "Custom " + juce::String(manual == ManualType::Upper   ? "Upper"
                                           : manual == ManualType::Lower ? "Lower"
                                                                         : "Pedal");
    for (int i = 0; i < getNumDrawbars(manual); ++i) {
        const auto* slider = getDrawbar(manual, i);
        preset.drawbars[static_cast<size_t>(i)] = slider != nullptr ? juce::jlimit(0, 8, static_cast<int>(slider->getValue())) : 0;
    }
    const auto isOn = [this](Toggle toggle) {
        const auto* button = getToggle(toggle);
        return button != nullptr && button->getToggleState();
    };
    if (manual == ManualType::Upper) {
        preset.percOn = isOn(Toggle::percOn);
        preset.percSoft = getToggle(Toggle::percVol) != nullptr && !isOn(Toggle::percVol);
        preset.percFast = isOn(Toggle::percDecay);
        preset.perc3rd = isOn(Toggle::percHarm);
    }
    if (const auto* knob = getKnob(controls.getVibratoTypeKnob))
        preset.vibratoMode = getVibratoModeForPosition(juce::roundToInt(knob->getValue()));
    else
        preset.vibratoMode = 0;
    preset.vibratoUpper = isOn(Toggle::vibUpper);
    preset.vibratoLower = isOn(Toggle::vibLower);
    if (controls.getRotaryPosition) {
        const int position = controls.getRotaryPosition();
        preset.rotarySpeed = position == 0 ? 0 : position == 1 ? 1 : 2;
    }
    if (const auto* knob = getKnob(controls.getReverbKnob))
        preset.reverbMix = static_cast<float>(knob->getValue() / 127.0);
    return preset;
}

void ConsolePresetBridge::cancelDrawbars(ManualType manual)
{
    if (!isEngineRunning())
        return;
    PresetData allIn;  // every drawbar at 8
    setDrawbars(manual, allIn, getNumDrawbars(manual), true);
    repaintConsole();
}

void ConsolePresetBridge::handlePageSwitch(ManualType manual, int previousPage, const PresetData& current)
{
    initializePageConfigs();
    if (!isPageManual(manual) || (previousPage != 0 && previousPage != 1))
        return;
    const auto row = static_cast<size_t>(manual);
    pageConfigs[row][previousPage] = current;
    const auto& entered = pageConfigs[row][previousPage == 0 ? 1 : 0];
    // Only the drawbars change with the page.
    setDrawbars(manual, entered, PresetData::numDrawbars, isEngineRunning());
    repaintConsole();
}

void ConsolePresetBridge::initializePageConfigs()
{
    if (pageConfigsInitialized)
        return;
    for (auto& manual : pageConfigs)
        for (int page = 0; page < 2; ++page) {
            manual[page].drawbars.fill(8);
            manual[page].name = page == 0 ? "Page A" : "Page B";
        }
    pageConfigsInitialized = true;
}

juce::Slider* ConsolePresetBridge::getDrawbar(ManualType manual, int index) const
{
    return controls.getDrawbar ? controls.getDrawbar(manual, index) : nullptr;
}

juce::Button* ConsolePresetBridge::getToggle(Toggle toggle) const
{
    return controls.getToggle ? controls.getToggle(toggle) : nullptr;
}

juce::Slider* ConsolePresetBridge::getKnob(const std::function<juce::Slider*()>& getter) const
{
    return getter ? getter() : nullptr;
}

void ConsolePresetBridge::setToggle(Toggle toggle, bool on) const
{
    if (auto* button = getToggle(toggle))
        button->setToggleState(on, juce::dontSendNotification);
}

void ConsolePresetBridge::setDrawbars(ManualType manual, const PresetData& preset, int count, bool sendToEngine)
{
    for (int i = 0; i < count; ++i) {
        const int value = preset.drawbars[static_cast<size_t>(i)];
        if (sendToEngine)
            engine->setDrawbar(toFacade(manual), i, static_cast<float>(value) * 0.125f);
        if (auto* slider = getDrawbar(manual, i))
            slider->setValue(value, juce::dontSendNotification);
    }
}

void ConsolePresetBridge::repaintConsole() const
{
    if (controls.repaintConsole)
        controls.repaintConsole();
}
