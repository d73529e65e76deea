/*
 * Shows the MIDI mapping of one control and turns button clicks into changes or requests. The
 * learn manager holds the mapping; the labels and the toggle are a view of it that updateDisplay
 * refills. Invert and Default change the manager directly and then call onMappingChanged, while
 * Learn and Edit only hand the element id to onLearn and onEdit. A callback that is not set is
 * skipped.
 */
#include "ControlRow.h"

#include "common/MessageBoxes.h"

ControlRow::ControlRow(const juce::String& displayName, const juce::String& elementId, MidiLearnManager& learnManager)
    : displayName(displayName), elementId(elementId), learnManager(learnManager)
{
    nameLabel.setText(displayName, juce::dontSendNotification);
    nameLabel.setJustificationType(juce::Justification::centredLeft);
    for (auto* label : { &controllerLabel, &channelLabel }) {
        label->setText("---", juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centred);
    }
    invertToggle.setTooltip("Invert CC values for this control (127 - value)");
    // The toggle has already flipped when onClick runs, so its state is the one to store. The
    // this-> is needed because the constructor's parameters hide the members of the same names and
    // are not captured.
    invertToggle.onClick = [this] {
        this->learnManager.setMappingInverted(this->elementId, invertToggle.getToggleState());
        if (onMappingChanged)
            onMappingChanged();
    };
    for (auto* button : { &learnButton, &editButton, &defaultButton })
        button->addListener(this);
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &nameLabel, &controllerLabel, &channelLabel, &invertToggle, &learnButton, &editButton, &defaultButton })
        addAndMakeVisible(child);
    updateDisplay();
}

ControlRow::~ControlRow()
{
    for (auto* button : { &learnButton, &editButton, &defaultButton })
        button->removeListener(this);
}

void ControlRow::updateDisplay()
{
    if (const auto mapping = learnManager.getMapping(elementId)) {
        // A note mapping shows its note number the same way.
        controllerLabel.setText("CC" + juce::String(mapping->midiNumber), juce::dontSendNotification);
        // Channels are stored from 0 but shown from 1: a stored 9 reads "Ch10".
        channelLabel.setText("Ch" + juce::String(mapping->midiChannel + 1), juce::dontSendNotification);
        // Without a notification the refresh does not run onClick, which would write the value
        // back and report a change.
        invertToggle.setToggleState(mapping->inverted, juce::dontSendNotification);
        invertToggle.setEnabled(true);
    } else {
        controllerLabel.setText("---", juce::dontSendNotification);
        channelLabel.setText("---", juce::dontSendNotification);
        invertToggle.setToggleState(false, juce::dontSendNotification);
        invertToggle.setEnabled(false);
    }
}

void ControlRow::resetToDefault()
{
    const auto fallback = learnManager.getDefaultMapping(elementId);
    // Tested before anything is written, so a control without a default keeps the mapping it has.
    if (fallback.isEmpty()) {
        MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "No Default",
                                  "This control has no default MIDI mapping.", "OK");
        return;
    }
    learnManager.createMapping(elementId, static_cast<MidiMessageType>(fallback.messageType), fallback.midiChannel,
                               fallback.midiNumber);
    // The row is refreshed before the callback, so a listener that reads its texts gets the new
    // mapping.
    updateDisplay();
    if (onMappingChanged)
        onMappingChanged();
}

void ControlRow::buttonClicked(juce::Button* button)
{
    if (button == &learnButton) {
        if (onLearn)
            onLearn(elementId);
    } else if (button == &editButton) {
        if (onEdit)
            onEdit(elementId);
    } else if (button == &defaultButton) {
        resetToDefault();
    }
}

void ControlRow::resized()
{
    auto area = getLocalBounds();
    // Each call cuts a strip off the left of what remains. The widths up to the toggle (200, 70,
    // 70, a gap of 5, 40) are repeated in ColumnHeaders::paint, so change both together.
    nameLabel.setBounds(area.removeFromLeft(200));
    controllerLabel.setBounds(area.removeFromLeft(70));
    channelLabel.setBounds(area.removeFromLeft(70));
    area.removeFromLeft(5);
    invertToggle.setBounds(area.removeFromLeft(40));
    area.removeFromLeft(5);
    learnButton.setBounds(area.removeFromLeft(70));
    area.removeFromLeft(5);
    editButton.setBounds(area.removeFromLeft(70));
    area.removeFromLeft(5);
    defaultButton.setBounds(area.removeFromLeft(70));
}

void ControlRow::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::grey.withAlpha(0.3f));
    g.drawHorizontalLine(getHeight() - 1, 0.0f, static_cast<float>(getWidth()));
}
