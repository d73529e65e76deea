// Joins the preset keyboards to the console's controls and the engine: a
// recalled registration is applied to both, the current one is captured from
// the controls, each page of a manual keeps its own registration, and the SET
// button runs save mode. Controls are moved without notification, so their
// own handlers neither send nor record. Message thread only.
#pragma once

#include "PresetData.h"
#include "controls/ControlBoard.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetKeyboard;

class ConsolePresetBridge {
public:
    // The engine may be null; it and the board must outlive the bridge. A
    // recalled registration places the board's controls without their change
    // reaction (ControlBoard::Reaction::none), so their own handlers neither
    // send nor record.
    ConsolePresetBridge(CorvantheAudioEngine* engine, ControlBoard& board, std::function<void()> repaintConsole);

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
    // Places the control and sends it to the engine while it runs.
    void set(const juce::String& id, double position) const;
    double positionOf(const juce::String& id) const;
    bool isOn(const juce::String& id) const { return positionOf(id) > 0.5; }
    void setDrawbars(ManualType manual, const PresetData& preset) const;
    void repaintConsole() const;

    CorvantheAudioEngine* engine;
    ControlBoard& board;
    std::function<void()> consoleRepaint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsolePresetBridge)
};
