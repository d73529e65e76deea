// Joins the preset keyboards to the console's controls and the engine: a
// recalled registration is applied to both, the current one is captured from
// the controls, each page of a manual keeps its own registration, and the SET
// button runs save mode. Controls are moved without notification, so their
// own handlers neither send nor record. Message thread only.
#pragma once

#include "PresetData.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetKeyboard;

class ConsolePresetBridge {
public:
    enum class Toggle { percOn, percVol, percDecay, percHarm, vibUpper, vibLower };

    // How the bridge reaches the console's controls. A getter that is unset or
    // returns null stands for a control the console lacks.
    struct Controls {
        std::function<juce::Slider*(ManualType, int index)> getDrawbar;  // 0-8
        // percVol on means normal volume, percDecay on fast, percHarm on third.
        std::function<juce::Button*(Toggle)> getToggle;
        std::function<juce::Slider*()> getVibratoTypeKnob;  // positions 0-5
        std::function<juce::Slider*()> getReverbKnob;       // 0-127
        // The rotary switch: 0 stop, 1 slow, 2 fast; the setter repaints it.
        std::function<int()> getRotaryPosition;
        std::function<void(int)> setRotaryPosition;
        std::function<void()> repaintConsole;
    };

    // The engine may be null; it and the controls must outlive the bridge.
    ConsolePresetBridge(CorvantheAudioEngine* engine, Controls controls);

    // Fills both keyboards' callbacks and the SET button's click handler. The
    // keyboards and the button must not outlive the bridge.
    void connect(PresetKeyboard* upper, PresetKeyboard* lower, juce::Button& setButton);

    // Nothing while the engine is not running.
    void applyPresetToEngine(ManualType manual, const PresetData& preset);
    // Works whether or not the engine runs.
    PresetData captureCurrentSettings(ManualType manual) const;
    // Nothing while the engine is not running.
    void cancelDrawbars(ManualType manual);
    // Keeps current as the registration of the page left and puts on the
    // drawbars kept for the page entered; while the engine is stopped only
    // the sliders move, so no page's registration is lost.
    void handlePageSwitch(ManualType manual, int previousPage, const PresetData& current);
    void initializePageConfigs();

    // Upper and lower manual by page A and B.
    PresetData pageConfigs[2][2];
    bool pageConfigsInitialized = false;

private:
    bool isEngineRunning() const { return engine != nullptr && engine->isRunning(); }
    juce::Slider* getDrawbar(ManualType manual, int index) const;
    juce::Button* getToggle(Toggle toggle) const;
    juce::Slider* getKnob(const std::function<juce::Slider*()>& getter) const;
    void setToggle(Toggle toggle, bool on) const;
    void setDrawbars(ManualType manual, const PresetData& preset, int count, bool sendToEngine);
    void repaintConsole() const;

    CorvantheAudioEngine* engine;
    Controls controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsolePresetBridge)
};
