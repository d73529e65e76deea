/*
 * Shows the amplifier's settings and passes each change to the engine as it happens. The handlers
 * set in the constructor call the engine's setters directly and then refresh the value text or the
 * enabled state. loadCurrentSettings goes the other way: it reads the engine's getters and fills
 * the controls without notification, so it must do those refreshes itself. Table order ties the
 * parts together, since the looks, the values read and the rows are all indexed by the Row enum.
 */
#include "AmpSimComponent.h"

#include "DialogLayout.h"

namespace {

constexpr int margin = 20, titleHeight = 32, separatorY = 60;

struct RowLook {
    const LanguageKey& name;
    juce::uint32 thumb;
};
// In the order of the Row enum, because the constructor takes the look for row i from entry i. A
// new row needs an entry here, a case in send and a value in loadCurrentSettings.
const RowLook rowLooks[AmpSimComponent::numRows] = {
    { LanguageKeys::ampSimGain, 0xffff6b6b },   { LanguageKeys::ampSimBass, 0xff51cf66 },
    { LanguageKeys::ampSimMid, 0xff74c0fc },    { LanguageKeys::ampSimTreble, 0xffffd43b },
    { LanguageKeys::ampSimVolume, 0xffcc5de8 },
};

void send(CorvantheAudioEngine& engine, AmpSimComponent::Row row, float value)
{
    switch (row) {
    case AmpSimComponent::gain: engine.setAmpGain(value); break;
    case AmpSimComponent::bass: engine.setAmpBass(value); break;
    case AmpSimComponent::mid: engine.setAmpMid(value); break;
    case AmpSimComponent::treble: engine.setAmpTreble(value); break;
    case AmpSimComponent::volume: engine.setAmpVolume(value); break;
    case AmpSimComponent::numRows: break;
    }
}

// Item id n is cabinet n - 1; the first is none. The cabinets' own names are
// the same in every language.
const char* const cabinetNames[] = {
    "VOX AC30 Blue Alnico", "Marshall 1960A Lead", "Fender Twin Reverb", "Hiwatt 4x12 Custom",
};

constexpr float disabledAlpha = 0.4f;
// Item ids start at 1 because a juce::ComboBox uses 0 for "nothing selected"; the engine's cabinet
// 0 therefore has id 1.
constexpr int bypassCabinetId = 1;

void setUpRowLabel(juce::Label& label)
{
    label.setJustificationType(juce::Justification::centredRight);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
}

} // namespace

AmpSimComponent::AmpSimComponent(CorvantheAudioEngine& e, LanguageManager& language) : engine(e)
{
    titleLabel.setText(language.getText(LanguageKeys::ampSimHeading), juce::dontSendNotification);
    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    titleLabel.setJustificationType(juce::Justification::centred);
    titleLabel.setColour(juce::Label::textColourId, juce::Colour(0xffffe082));
    addAndMakeVisible(titleLabel);

    enableToggle.setButtonText(language.getText(LanguageKeys::ampSimEnable));
    enableToggle.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    enableToggle.onClick = [this] {
        engine.setAmpEnabled(enableToggle.getToggleState());
        updateEnabledControls();
    };
    addAndMakeVisible(enableToggle);

    for (int i = 0; i < numRows; ++i) {
        auto& row = rows[size_t(i)];
        row.name.setText(language.getText(rowLooks[i].name), juce::dontSendNotification);
        setUpRowLabel(row.name);
        row.slider.setRange(0.0, 10.0, 0.1);
        row.slider.setColour(juce::Slider::trackColourId, juce::Colour(0xff4a4a4a));
        row.slider.setColour(juce::Slider::thumbColourId, juce::Colour(rowLooks[i].thumb));
        row.value.setJustificationType(juce::Justification::centred);
        row.value.setColour(juce::Label::textColourId, juce::Colour(0xffffe082));
        // The index is captured by value, since the loop variable is gone when the slider moves.
        row.slider.onValueChange = [this, i] {
            auto& moved = rows[size_t(i)];
            const auto value = static_cast<float>(moved.slider.getValue());
            send(engine, Row(i), value);
            updateValueLabel(moved.value, value);
        };
        addAndMakeVisible(row.name);
        addAndMakeVisible(row.slider);
        addAndMakeVisible(row.value);
    }

    cabinetLabel.setText(language.getText(LanguageKeys::ampSimCabinet), juce::dontSendNotification);
    setUpRowLabel(cabinetLabel);
    addAndMakeVisible(cabinetLabel);
    cabinetChoice.addItem(language.getText(LanguageKeys::ampSimNoCabinet), bypassCabinetId);
    // The second name gets id 1 + 1 + 1 = 3 and is sent to the engine as cabinet 2.
    for (int i = 0; i < static_cast<int>(std::size(cabinetNames)); ++i)
        cabinetChoice.addItem(cabinetNames[i], bypassCabinetId + 1 + i);
    cabinetChoice.setJustificationType(juce::Justification::centredLeft);
    cabinetChoice.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff3a3a3a));
    cabinetChoice.setColour(juce::ComboBox::textColourId, juce::Colours::white);
    cabinetChoice.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff666666));
    cabinetChoice.onChange = [this] {
        // An id of 0 means no selection and would turn into cabinet -1, so it is not sent.
        if (cabinetChoice.getSelectedId() > 0)
            engine.setAmpCabinet(cabinetChoice.getSelectedId() - 1);
        updateEnabledControls();
    };
    addAndMakeVisible(cabinetChoice);

    closeButton.setButtonText(language.getText(LanguageKeys::ampSimClose));
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff4a4a4a));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(closeButton);

    // Comes last because the cabinet can be selected only once its items exist, and the sliders
    // need their range before they take a value.
    loadCurrentSettings();
    setSize(550, 400);
}

AmpSimComponent::~AmpSimComponent() = default;

void AmpSimComponent::loadCurrentSettings()
{
    enableToggle.setToggleState(engine.getAmpEnabled(), juce::dontSendNotification);
    // In Row order, as the loop below pairs values[i] with rows[i].
    const float values[numRows] = { engine.getAmpGain(), engine.getAmpBass(), engine.getAmpMid(),
                                    engine.getAmpTreble(), engine.getAmpVolume() };
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].slider.setValue(values[i], juce::dontSendNotification);
        // The silent setValue does not run onValueChange, so the text is set here.
        updateValueLabel(rows[i].value, values[i]);
    }
    cabinetChoice.setSelectedId(engine.getAmpCabinet() + 1, juce::dontSendNotification);
    updateEnabledControls();
}

// Run after each change of the switch or the cabinet and after loading. With the amplifier on and
// no cabinet, gain and volume work while bass, mid and treble are disabled; with it off, all five
// are.
void AmpSimComponent::updateEnabledControls()
{
    const bool on = enableToggle.getToggleState();
    // Without a cabinet the engine skips the tone stack: bass, mid and treble
    // would change nothing. Their values stay for the next cabinet.
    const bool toneStackHeard = on && cabinetChoice.getSelectedId() != bypassCabinetId;
    for (int i = 0; i < numRows; ++i) {
        const bool isToneControl = i == bass || i == mid || i == treble;
        const bool works = isToneControl ? toneStackHeard : on;
        auto& row = rows[size_t(i)];
        // The look-and-feel draws a disabled slider as a working one: dimmed,
        // it shows it cannot be moved (the cabinet choice dims by itself).
        row.slider.setEnabled(works);
        row.slider.setAlpha(works ? 1.0f : disabledAlpha);
        row.value.setAlpha(works ? 1.0f : disabledAlpha);
    }
    // Depends on the switch alone: if it were also disabled without a cabinet, none could be
    // chosen again.
    cabinetChoice.setEnabled(on);
}

void AmpSimComponent::updateValueLabel(juce::Label& label, float value)
{
    // One decimal matches the sliders' step of 0.1.
    label.setText(juce::String(value, 1), juce::dontSendNotification);
}

void AmpSimComponent::paint(juce::Graphics& g)
{
    DialogLayout::fillDialogBackground(g, getLocalBounds());
    g.setColour(juce::Colour(0xff666666));
    g.drawRect(getLocalBounds(), 2);
    g.setColour(juce::Colour(0xff444444));
    // The line at 60 lies between the title, which ends at 52, and the switch, which starts at 68.
    g.fillRect(margin, separatorY, getWidth() - 2 * margin, 1);
}

// Every row keeps its full height in 400 pixels, the Close button included.
void AmpSimComponent::resized()
{
    auto area = getLocalBounds().reduced(margin);
    titleLabel.setBounds(area.removeFromTop(titleHeight));
    // From 68 down, the heights fill the window exactly: the switch ends at 98, the five rows run
    // from 110 to 292, the cabinet row from 304 to 334 and the button from 345 to 380, the bottom
    // margin of a 400-pixel window. Any added height must be taken from somewhere else.
    area.setTop(separatorY + 8);
    enableToggle.setBounds(area.removeFromTop(30));
    area.removeFromTop(12);
    for (auto& row : rows) {
        if (&row != &rows.front())
            area.removeFromTop(8);
        DialogLayout::layoutValueRow(area.removeFromTop(30), row.name, row.slider, row.value, 80, 50, 10, 10);
    }
    area.removeFromTop(12);
    auto cabinetRow = area.removeFromTop(30);
    cabinetLabel.setBounds(cabinetRow.removeFromLeft(80));
    // Lines the choice up with the sliders and keeps its right edge. It reads a slider's position,
    // so the rows must be laid out first.
    cabinetChoice.setBounds(cabinetRow.withLeft(rows.front().slider.getX()));
    area.removeFromTop(11);
    closeButton.setBounds(area.removeFromTop(35).withSizeKeepingCentre(120, 35));
}
