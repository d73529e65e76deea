// The content of the MIDI controls window: every learnable control of the
// console in six categories, each row showing the message that drives it,
// and the switch that inverts every incoming controller value.
#pragma once

#include "ControlCategory.h"

class ControlsPage : public juce::Component {
public:
    explicit ControlsPage(MidiLearnManager& learnManager);
    ~ControlsPage() override;

    std::function<void(const juce::String& elementId, const juce::String& displayName)> onLearn;
    std::function<void(const juce::String& elementId, const juce::String& displayName)> onEdit;
    std::function<void(bool inverted)> onInvertAllChanged;
    // A row changed the learn manager's list.
    std::function<void()> onMappingsChanged;

    const juce::OwnedArray<ControlCategory>& getCategories() const { return categories; }
    // The first row of a control, or null.
    ControlRow* findRow(const juce::String& elementId) const;
    // Every row shows the learn manager's mappings of now.
    void updateAllRows();
    void setInvertAll(bool inverted) { invertAllToggle.setToggleState(inverted, juce::dontSendNotification); }
    juce::ToggleButton& getInvertAllToggle() { return invertAllToggle; }
    juce::Component& getContent() { return content; }
    juce::Viewport& getViewport() { return viewport; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    class ColumnHeaders : public juce::Component {
    public:
        ColumnHeaders() = default;
        ~ColumnHeaders() override = default;
        void paint(juce::Graphics& g) override;
    };

    void createCategories();
    std::unique_ptr<ControlRow> createRow(const juce::String& displayName, const juce::String& elementId);
    void handleMidiLearn(const juce::String& elementId);
    void handleEditMenu(const juce::String& elementId);
    juce::String displayNameOf(const juce::String& elementId) const;

    MidiLearnManager& learnManager;
    juce::Label titleLabel;
    juce::ToggleButton invertAllToggle { "Invert MIDI CC Values (127 - value)" };
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<ControlCategory> categories;
    ColumnHeaders columnHeaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsPage)
};
