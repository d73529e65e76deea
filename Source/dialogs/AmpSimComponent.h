// The guitar amplifier and cabinet controls: an on/off switch, gain, bass,
// mid, treble and volume (0-10) and the cabinet. Every change goes to the
// engine facade at once; opening shows the values the facade last received
// and sends nothing. The value controls work only while the amplifier is on,
// and bass, mid and treble only with a cabinet.
#pragma once

#include "LanguageManager.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class AmpSimComponent : public juce::Component {
public:
    enum Row { gain, bass, mid, treble, volume, numRows };

    // Its texts come from the language manager, in the language loaded.
    AmpSimComponent(CorvantheAudioEngine& engine, LanguageManager& languageManager);
    ~AmpSimComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The facade's cached values, shown without notification.
    void loadCurrentSettings();

    // The Close button.
    std::function<void()> onClose;

    // For the owner's tests.
    juce::ToggleButton& getEnableToggle() { return enableToggle; }
    juce::Slider& getSlider(Row row) { return rows[row].slider; }
    const juce::Label& getValueLabel(Row row) const { return rows[row].value; }
    juce::ComboBox& getCabinetChoice() { return cabinetChoice; }
    juce::Button& getCloseButton() { return closeButton; }

private:
    struct SliderRow {
        juce::Label name, value;
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    };

    // Each value control works only while it changes what is heard.
    void updateEnabledControls();
    static void updateValueLabel(juce::Label& label, float value);

    CorvantheAudioEngine& engine;
    juce::Label titleLabel;
    juce::ToggleButton enableToggle;
    std::array<SliderRow, numRows> rows;
    juce::Label cabinetLabel;
    juce::ComboBox cabinetChoice;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpSimComponent)
};
