// The organ console: owns every control, keyboard, manager and secondary
// window the console uses, builds and wires them in a fixed order, runs the
// timed start-up steps and tears down so that no callback outlives what it
// touches. Message thread only; other threads reach it through posts holding
// `safeThis`.
#pragma once

#include "engine_host/CorvantheAudioEngine.h"
#include "LoadingOverlay.h"
#include "Scheduler.h"
#include "SettingsManager.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CorvantheUIComponent : public juce::Component, public juce::MenuBarModel, public juce::Timer {
public:
    // A null engine is allowed: every engine call is then skipped.
    explicit CorvantheUIComponent(CorvantheAudioEngine* engine, Scheduler& scheduler = Scheduler::system());
    ~CorvantheUIComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
    void timerCallback() override;

    // The start-up overlay's eleven timed steps.
    void showStartupLoadingOverlay();
    // The sound check: middle C on the upper manual for one second.
    void initializeCorvanthe();

    LoadingOverlay* getLoadingOverlay() const { return loadingOverlay.get(); }
    juce::MenuBarComponent& getMenuBar() { return menuBar; }

private:
    bool isEngineRunning() const { return audioEngine != nullptr && audioEngine->isRunning(); }
    // Runs on the message thread after the delay, only while the console exists.
    void afterDelay(int milliseconds, std::function<void(CorvantheUIComponent&)> step);
    void setOverlayStep(const juce::String& status, float progress);

    Scheduler& scheduler;
    // Made here, on the message thread, and copied by every posted call.
    juce::Component::SafePointer<CorvantheUIComponent> safeThis { this };

    std::unique_ptr<SettingsManager> settingsManager;
    CorvantheAudioEngine* audioEngine;
    juce::MenuBarComponent menuBar;

    juce::MidiKeyboardState upperKeyboardState, lowerKeyboardState, pedalKeyboardState;

    int expressionMin = 0, expressionMax = 127;
    std::unique_ptr<LoadingOverlay> loadingOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvantheUIComponent)
};
