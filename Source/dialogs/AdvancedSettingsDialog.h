// The editor of the thirty rotary-speaker parameters, in six groups, with
// Save, Reset, Cancel and the preset commands. The eight rotor sliders act
// live, each through its own throttle; the other twenty-two reach the
// controller only when the owner applies them on Save. The dialog owns
// nothing it edits and never deletes itself: Save and Cancel go to the owner.
//
// The groups scroll in an area of their own, the buttons stay at its foot:
// on a low screen every button is there and every row can be reached.
//
// It also keeps the path of the last preset saved or loaded, which the
// console applies to its controller at start.
#pragma once

#include "LeslieController.h"
#include "LesliePreset.h"
#include "PropertiesStore.h"
#include "common/Scheduler.h"
#include "ThrottledParameterUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class LanguageManager;

class AdvancedSettingsDialog : public juce::Component, public juce::Slider::Listener {
public:
    explicit AdvancedSettingsDialog(LanguageManager& languageManager, Scheduler& scheduler = Scheduler::system());
    // Delivers the rotor values still waiting in their throttles first.
    ~AdvancedSettingsDialog() override;

    std::function<void()> onSave, onReset, onCancel;  // the dialog's Reset never calls onReset
    LeslieController* leslieController = nullptr;     // not owned; null: loading and applying do nothing

    void loadFromController();
    // Waiting rotor values first, then all thirty setters in table order.
    void applyToController();
    // The sliders' initial column; the controller is not touched.
    void resetToDefaults();

    // The preset commands open a chooser in Documents; savePresetTo and
    // loadPresetFrom are what follows once a file is chosen.
    void savePreset();
    void loadPreset();
    void savePresetTo(const juce::File& chosen);
    void loadPresetFrom(const juce::File& file);

    LesliePreset createPresetFromDialog() const;
    // The rotor sliders notify (asynchronously), so their values go through
    // the throttles; the others wait for Save.
    void applyPreset(const LesliePreset& preset);
    bool loadLastPresetAuto();

    // ~/.config/Corvanthe/Corvanthe.settings, key "lastLesliePresetPath".
    static juce::File getLastPresetSettingsFile();
    static PropertiesStore::Saved saveLastPresetPath(const juce::String& path);
    static juce::String loadLastPresetPath();
    // The last preset's thirty values into the controller; false, silently,
    // without a controller, a stored path or a readable preset there.
    static bool loadAndApplyLastPreset(LeslieController* controller);

    juce::Slider& getSlider(int index) { return sliders[static_cast<size_t>(index)]; }
    juce::Label& getLabel(int index) { return labels[static_cast<size_t>(index)]; }
    juce::Viewport& getParameterView() { return parameterView; }

    // The smallest the dialog can be with its buttons side by side and a few
    // rows to scroll through.
    static constexpr int minimumWidth = 820, minimumHeight = 260;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

private:
    void setupSlider(juce::Slider& slider, juce::Label& label, const juce::String& text, double minimum,
                     double maximum, double initial, double step);
    void askNameAndSave(const juce::File& target);
    void writePreset(const juce::File& target, const juce::String& name);
    // After a success box: a failed write of the path, once, and a kept copy.
    static void tellAboutSettingsFile(const PropertiesStore::Saved& saved);

    std::array<juce::Slider, LeslieParameters::numParameters> sliders;
    std::array<juce::Label, LeslieParameters::numParameters> labels;
    juce::TextButton saveButton { "Save" }, resetButton { "Reset" }, cancelButton { "Cancel" },
        savePresetButton { "Save Preset" }, loadPresetButton { "Load Preset" };
    std::array<juce::GroupComponent, LeslieParameters::groups.size()> groupComponents;
    juce::Component parameterPanel;  // the groups, scrolled in the view
    juce::Viewport parameterView;
    [[maybe_unused]] LanguageManager& languageManager;  // kept for the texts; all of them are fixed today
    // One per rotor slider, from hornRpmSlow on.
    std::vector<std::unique_ptr<ThrottledParameterUpdater>> updaters;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedSettingsDialog)
};
