/*
 * Lets the user pick a minimum and a maximum between 0 and 127 with two sliders, and keeps the
 * displayed numbers, the error text and the Save button in step with them. Both sliders report to
 * valueChanged, which refreshes the numbers and then runs validate. The same validate is handed to
 * the Save wiring, so the button and the error follow one rule. The constructor also runs both
 * steps directly, so the dialog is right before any slider moves.
 */
#include "ExpressionRangeDialog.h"

#include "DialogLayout.h"

namespace {

// The range must be set before the value, because a slider limits a new value to the range it has:
// 100 is kept here, but would be cut to 10 under JUCE's default range of 0 to 10. The notification
// is asynchronous, so it arrives after the constructor has assigned onValueChange.
void setUpSlider(juce::Slider& slider, int value, juce::Colour thumb)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange(0.0, 127.0, 1.0);
    slider.setValue(value, juce::sendNotificationAsync);
    slider.setColour(juce::Slider::trackColourId, juce::Colours::darkgrey);
    slider.setColour(juce::Slider::thumbColourId, thumb);
}

// The slider's step of 1 keeps its value whole, so the cast drops no fraction.
int wholeValue(const juce::Slider& slider) { return static_cast<int>(slider.getValue()); }

} // namespace

ExpressionRangeDialog::ExpressionRangeDialog(LanguageManager&, int currentMin, int currentMax)
{
    setUpSlider(minSlider, currentMin, juce::Colours::lightgreen);
    setUpSlider(maxSlider, currentMax, juce::Colours::lightcoral);
    // Both sliders share one handler because moving either can make the pair valid or invalid.
    for (auto* slider : { &minSlider, &maxSlider }) {
        slider->onValueChange = [this] { valueChanged(); };
        addAndMakeVisible(*slider);
    }
    for (auto* label : { &minLabel, &maxLabel }) {
        label->setColour(juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(*label);
    }
    for (auto* label : { &minValueLabel, &maxValueLabel }) {
        label->setColour(juce::Label::textColourId, juce::Colour(0xffffe082));
        label->setJustificationType(juce::Justification::centred);
        label->setFont(juce::Font(14.0f, juce::Font::bold));
        addAndMakeVisible(*label);
    }
    errorLabel.setColour(juce::Label::textColourId, juce::Colours::red);
    errorLabel.setJustificationType(juce::Justification::centred);
    errorLabel.setFont(juce::Font(12.0f, juce::Font::bold));
    // Added without being made visible; validate alone decides when it shows.
    addChildComponent(errorLabel);

    DialogLayout::addSaveAndCancel(*this, saveButton, cancelButton, [this] { return validate(); }, onSave, onCancel);

    updateValueLabels();
    validate();
    // Setting the size calls resized, so it comes after the children have been added.
    setSize(400, 280);
}

ExpressionRangeDialog::~ExpressionRangeDialog() = default;

void ExpressionRangeDialog::updateValueLabels()
{
    minValueLabel.setText(juce::String(wholeValue(minSlider)), juce::dontSendNotification);
    maxValueLabel.setText(juce::String(wholeValue(maxSlider)), juce::dontSendNotification);
}

bool ExpressionRangeDialog::validate()
{
    // Equal values pass, giving a range of one value: 64 and 64 is valid, 64 and 63 is not.
    const bool valid = wholeValue(maxSlider) >= wholeValue(minSlider);
    errorLabel.setVisible(!valid);
    saveButton.setEnabled(valid);
    return valid;
}

void ExpressionRangeDialog::valueChanged()
{
    updateValueLabels();
    validate();
}

void ExpressionRangeDialog::paint(juce::Graphics& g)
{
    const int w = getWidth();
    DialogLayout::fillDialogBackground(g, getLocalBounds());
    g.setColour(juce::Colour(0xff404040));
    g.drawRect(getLocalBounds(), 2);

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(18.0f, juce::Font::bold));
    g.drawText("Expression Pedal Range", juce::Rectangle<int>(0, 10, w, 30), juce::Justification::centred);
    g.setColour(juce::Colour(0xff404040));
    g.fillRect(20, 45, w - 40, 1);
    g.setColour(juce::Colour(0xffcccccc));
    g.setFont(juce::Font(11.0f));
    g.drawText("Map MIDI CC11 input (0-127) to custom range:", juce::Rectangle<int>(20, 50, w - 40, 20),
               juce::Justification::centredLeft);
}

void ExpressionRangeDialog::resized()
{
    // At 400 x 280 the rows start at y = 95, below the painted caption that ends at 70. The error
    // row then lands at y = 200, and the two 100-wide buttons leave 160 of its 360 pixels between
    // them.
    auto area = getLocalBounds().reduced(20);
    area.removeFromTop(75);
    DialogLayout::layoutValueRow(area.removeFromTop(40), minLabel, minSlider, minValueLabel);
    area.removeFromTop(10);
    DialogLayout::layoutValueRow(area.removeFromTop(40), maxLabel, maxSlider, maxValueLabel);
    area.removeFromTop(15);
    const auto errorRow = area.removeFromTop(20);
    errorLabel.setBounds(errorRow);
    // The buttons share the error's row, so the centred error shows between them.
    auto buttons = errorRow.withHeight(30);
    cancelButton.setBounds(buttons.removeFromLeft(100));
    saveButton.setBounds(buttons.removeFromRight(100));
}
