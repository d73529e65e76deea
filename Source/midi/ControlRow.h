// One row of the MIDI controls window: a control's name, the message that
// drives it, its inversion switch, and Learn, Edit and Default.
#pragma once

#include "MidiLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ControlRow : public juce::Component, private juce::Button::Listener {
public:
    ControlRow(const juce::String& displayName, const juce::String& elementId, MidiLearnManager& learnManager);
    ~ControlRow() override;

    std::function<void(const juce::String& elementId)> onLearn;
    std::function<void(const juce::String& elementId)> onEdit;
    // The row changed the learn manager's list (inversion, default).
    std::function<void()> onMappingChanged;

    // Shows the learn manager's current mapping of the row's control.
    void updateDisplay();
    // The control's default mapping, not inverted; a box when it has none.
    void resetToDefault();

    const juce::String& getDisplayName() const { return displayName; }
    const juce::String& getElementId() const { return elementId; }
    juce::String getControllerText() const { return controllerLabel.getText(); }
    juce::String getChannelText() const { return channelLabel.getText(); }
    juce::ToggleButton& getInvertToggle() { return invertToggle; }
    juce::Button& getLearnButton() { return learnButton; }
    juce::Button& getEditButton() { return editButton; }
    juce::Button& getDefaultButton() { return defaultButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    const juce::String displayName;
    const juce::String elementId;
    MidiLearnManager& learnManager;
    juce::Label nameLabel, controllerLabel, channelLabel;
    juce::ToggleButton invertToggle { "Inv" };
    juce::TextButton learnButton { "Learn" }, editButton { "Edit" }, defaultButton { "Default" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlRow)
};
