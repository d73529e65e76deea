/*
 * Edits how a pedal drives two equaliser bands: a switch per band and a value from 0.0 to 10.0 for
 * each end of the pedal's travel. Switches and sliders all report to changed, which rewrites the
 * value labels and then validates. Only a switched-on band can be invalid, and one invalid band is
 * enough to disable Save. The four sliders and valueLabels are matched by position, high band
 * first, so their order must stay the same wherever they are listed.
 */
#include "ExpressionToEQDialog.h"

#include "DialogLayout.h"
#include "common/FittedText.h"

namespace {
const juce::Colour rowTextColour(0xffe0e0e0);
}

ExpressionToEQDialog::ExpressionToEQDialog(LanguageManager&, bool highLinked, bool midLinked, float highMin,
                                           float highMax, float midMin, float midMax, int expressionMaximum)
    : expressionMax(expressionMaximum)
{
    // Each switch is paired with its starting state. Setting that state sends no notification, so
    // changed does not run while the dialog is still being built.
    for (auto [toggle, linked] : { std::pair { &highBandToggle, highLinked }, std::pair { &midBandToggle, midLinked } }) {
        toggle->setToggleState(linked, juce::dontSendNotification);
        toggle->setColour(juce::ToggleButton::textColourId, rowTextColour);
        toggle->onClick = [this] { changed(); };
        addAndMakeVisible(*toggle);
    }

    // One row per slider: its starting value and its track colour as ARGB.
    const std::tuple<juce::Slider*, float, juce::uint32> sliders[] = {
        { &highMinSlider, highMin, 0xffffa500 },
        { &highMaxSlider, highMax, 0xffff6347 },
        { &midMinSlider, midMin, 0xff00ff00 },
        { &midMaxSlider, midMax, 0xff32cd32 },
    };
    for (auto [slider, value, track] : sliders) {
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // The range comes before the value so that the value snaps to the 0.1 step: a link holding
        // 7.26 shows as 7.3.
        slider->setRange(0.0, 10.0, 0.1);
        slider->setValue(value, juce::sendNotificationAsync);
        slider->setColour(juce::Slider::trackColourId, juce::Colour(track));
        slider->onValueChange = [this] { changed(); };
        addAndMakeVisible(*slider);
    }
    for (auto* label : { &highMinLabel, &highMaxLabel, &midMinLabel, &midMaxLabel }) {
        label->setColour(juce::Label::textColourId, rowTextColour);
        addAndMakeVisible(*label);
    }
    for (auto* label : valueLabels) {
        label->setColour(juce::Label::textColourId, juce::Colour(0xffffe082));
        label->setJustificationType(juce::Justification::centred);
        // The two lines need the box's whole height: no border above and below.
        label->setBorderSize({ 0, 1, 0, 1 });
        addAndMakeVisible(*label);
    }
    for (auto* label : { &highErrorLabel, &midErrorLabel }) {
        // The text holds a non-ASCII sign written as UTF-8 bytes, so it needs CharPointer_UTF8 to
        // be decoded correctly.
        label->setText(juce::CharPointer_UTF8("Min must be \xe2\x89\xa4 Max"), juce::dontSendNotification);
        label->setColour(juce::Label::textColourId, juce::Colours::red);
        label->setJustificationType(juce::Justification::centred);
        addChildComponent(*label);
    }

    DialogLayout::addSaveAndCancel(*this, saveButton, cancelButton, [this] { return validate(); }, onSave, onCancel);

    // Called directly because the sliders' asynchronous notifications have not arrived yet.
    updateValueLabels();
    validate();
    setSize(500, 380);
}

ExpressionToEQDialog::~ExpressionToEQDialog() = default;

// The gain is the distance from 5 times the band's factor. A value of 7.5 gives (7.5 - 5) * 3 =
// 7.5 dB on the high band and 2.5 * 2 = 5.0 dB on the mid band; 0 gives -15.0 and -10.0 dB.
juce::String ExpressionToEQDialog::valueText(float value, bool highBand)
{
    const float gainDb = (value - 5.0f) * (highBand ? 3.0f : 2.0f);
    return juce::String(value, 1) + "\n(" + juce::String(gainDb, 1) + "dB)";
}

void ExpressionToEQDialog::updateValueLabels()
{
    // Same order as valueLabels; indexes 0 and 1 are the high band, which i < 2 passes on to
    // valueText.
    const juce::Slider* sliders[] = { &highMinSlider, &highMaxSlider, &midMinSlider, &midMaxSlider };
    for (size_t i = 0; i < valueLabels.size(); ++i)
        valueLabels[i]->setText(valueText(static_cast<float>(sliders[i]->getValue()), i < 2), juce::dontSendNotification);
}

// A switched-off band is never an error, whatever its sliders say: a minimum of 8 and a maximum of
// 3 pass until its switch is turned on. Equal values pass too. Both errors are set on each call,
// so the two bands can show theirs together.
bool ExpressionToEQDialog::validate()
{
    const bool highInvalid = highBandToggle.getToggleState() && highMaxSlider.getValue() < highMinSlider.getValue();
    const bool midInvalid = midBandToggle.getToggleState() && midMaxSlider.getValue() < midMinSlider.getValue();
    highErrorLabel.setVisible(highInvalid);
    midErrorLabel.setVisible(midInvalid);
    const bool valid = !highInvalid && !midInvalid;
    saveButton.setEnabled(valid);
    return valid;
}

// The switches need this as much as the sliders, since turning a band off can clear its error and
// enable Save again.
void ExpressionToEQDialog::changed()
{
    updateValueLabels();
    validate();
}

juce::String ExpressionToEQDialog::getSubtitle() const
{
    return "Map expression pedal (0-" + juce::String(expressionMax) + ") to EQ bands (0.0-10.0)";
}

void ExpressionToEQDialog::paint(juce::Graphics& g)
{
    const int w = getWidth();
    DialogLayout::fillDialogBackground(g, getLocalBounds());
    g.setColour(juce::Colour(0xff404040));
    g.drawRect(getLocalBounds(), 1);

    g.setColour(rowTextColour);
    g.setFont(16.0f);
    g.drawText(juce::CharPointer_UTF8("Expression \xe2\x86\x92 EQ Control"), juce::Rectangle<int>(20, 10, w - 40, 30),
               juce::Justification::centred);
    g.setColour(juce::Colour(0xffa0a0a0));
    g.setFont(10.0f);
    g.drawText(getSubtitle(), juce::Rectangle<int>(20, 40, w - 40, 20), juce::Justification::centred);
    g.setColour(juce::Colour(0xff404040));
    g.fillRect(20, 180, w - 40, 1);
    g.fillRect(20, 290, w - 40, 1);
}

void ExpressionToEQDialog::resized()
{
    auto area = getLocalBounds().reduced(20);
    area.removeFromTop(60);
    // The lambda holds area by reference, so each call takes its rows off the top and the next
    // band starts where the last one ended. One band uses 25 + 5 + 25 + 3 + 25 + 3 + 20 = 106
    // pixels.
    const auto band = [&area](juce::ToggleButton& toggle, juce::Label& minLabel, juce::Slider& minSlider,
                              juce::Label& minValue, juce::Label& maxLabel, juce::Slider& maxSlider,
                              juce::Label& maxValue, juce::Label& error) {
        toggle.setBounds(area.removeFromTop(25));
        area.removeFromTop(5);
        DialogLayout::layoutValueRow(area.removeFromTop(25), minLabel, minSlider, minValue);
        area.removeFromTop(3);
        DialogLayout::layoutValueRow(area.removeFromTop(25), maxLabel, maxSlider, maxValue);
        area.removeFromTop(3);
        error.setBounds(area.removeFromTop(20));
    };
    band(highBandToggle, highMinLabel, highMinSlider, highMinValue, highMaxLabel, highMaxSlider, highMaxValue,
         highErrorLabel);
    area.removeFromTop(5);
    band(midBandToggle, midMinLabel, midMinSlider, midMinValue, midMaxLabel, midMaxSlider, midMaxValue, midErrorLabel);
    // A value box is 50 x 25: two lines of the default type do not fit it, so
    // its type is the largest that shows the widest value and gain whole.
    const auto box = valueLabels.front()->getBorderSize().subtractedFrom(valueLabels.front()->getLocalBounds());
    const auto valueFont = FittedText::fontFor(juce::StringArray { valueText(10.0f, true), valueText(0.0f, true),
                                                                   valueText(0.0f, false) },
                                               juce::jmin(15.0f, static_cast<float>(box.getHeight()) * 0.5f),
                                               static_cast<float>(box.getWidth()));
    for (auto* label : valueLabels)
        label->setFont(valueFont);
    area.removeFromTop(10);
    auto buttons = area.removeFromTop(30);
    cancelButton.setBounds(buttons.removeFromLeft(100));
    saveButton.setBounds(buttons.removeFromRight(100));
}
