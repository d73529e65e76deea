/*
 * Builds a slider and a label for each entry of the parameter table and moves values between those
 * sliders, the controller and preset files. A rotor slider's change goes from sliderValueChanged
 * through its own throttle to the controller; the others stay in the dialog until
 * applyToController sends the whole set. Loading from the controller and resetting move the
 * sliders silently, while applyPreset lets the rotor sliders notify. Saving a preset runs as a
 * chain of callbacks, from chooser to name prompt to write, each checking first that the dialog
 * still exists. The last preset's path lives in a settings file that static methods reach without
 * a dialog.
 */
#include "AdvancedSettingsDialog.h"

#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"

using LeslieParameters::numParameters;
using LeslieParameters::parameters;

namespace {

const char* const lastPresetKey = "lastLesliePresetPath";
const juce::Colour background(0xff2b2b2b);
// A row's 38 pixels are 18 for the label and 20 for the slider, the same 20 that setupSlider gives
// the text box.
constexpr int groupTopInset = 25, groupSideInset = 10, groupBottomInset = 10, rowHeight = 38, labelHeight = 18;
constexpr int groupGap = 8, buttonWidth = 150, buttonGap = 10, columnInset = 5, buttonStrip = 50;

} // namespace

AdvancedSettingsDialog::AdvancedSettingsDialog(LanguageManager& language, Scheduler& scheduler)
    : languageManager(language)
{
    for (size_t g = 0; g < LeslieParameters::groups.size(); ++g) {
        groupComponents[g].setText(LeslieParameters::groups[g].title);
        parameterPanel.addAndMakeVisible(groupComponents[g]);
    }
    for (int i = 0; i < numParameters; ++i) {
        const auto& p = parameters[static_cast<size_t>(i)];
        setupSlider(sliders[static_cast<size_t>(i)], labels[static_cast<size_t>(i)], p.label, p.minimum, p.maximum,
                    p.initial, p.step);
        // Updaters are added in index order, so the one for slider i sits at i - hornRpmSlow.
        // sliderValueChanged depends on that: the slider after hornRpmSlow uses updaters[1].
        if (LeslieParameters::reachesEngine(i))
            updaters.push_back(std::make_unique<ThrottledParameterUpdater>(scheduler, [this, i](float value) {
                // Checked at delivery, not here: the owner sets the pointer after construction,
                // and a throttled value may arrive while it is null.
                if (leslieController != nullptr)
                    leslieController->setValue(i, value);
            }));
    }

    // The owner may delete the dialog inside onSave or onCancel: nothing here
    // touches the dialog after calling them.
    saveButton.onClick = [this] { if (onSave) onSave(); };
    cancelButton.onClick = [this] { if (onCancel) onCancel(); };
    resetButton.onClick = [this] { resetToDefaults(); };
    savePresetButton.onClick = [this] { savePreset(); };
    loadPresetButton.onClick = [this] { loadPreset(); };
    for (auto* button : { &saveButton, &resetButton, &cancelButton, &savePresetButton, &loadPresetButton })
        addAndMakeVisible(button);
    // False keeps the viewport from deleting the panel, which is a member of the dialog.
    parameterView.setViewedComponent(&parameterPanel, false);
    parameterView.setScrollBarsShown(true, false);
    addAndMakeVisible(parameterView);

    setSize(1200, 840);
}

// The flush calls into leslieController, so the controller must outlive the dialog or the pointer
// must be null by now.
AdvancedSettingsDialog::~AdvancedSettingsDialog()
{
    // The last position of a speed slider reaches the controller even after Cancel.
    for (auto& updater : updaters)
        updater->flush();
}

// The range comes before the value, which the slider clamps to it. The listener is added after the
// silent setValue, so no callback arrives during construction, when the slider's updater does not
// exist yet.
void AdvancedSettingsDialog::setupSlider(juce::Slider& slider, juce::Label& label, const juce::String& text,
                                         double minimum, double maximum, double initial, double step)
{
    slider.setRange(minimum, maximum, step);
    slider.setValue(initial, juce::dontSendNotification);
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
    slider.setEnabled(true);
    slider.addListener(this);
    parameterPanel.addAndMakeVisible(slider);
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centredLeft);
    parameterPanel.addAndMakeVisible(label);
}

void AdvancedSettingsDialog::sliderValueChanged(juce::Slider* slider)
{
    // The listener gets only a pointer. Each slider listened to is an element of the array, so the
    // distance from its start is the parameter index: sliders.data() + 3 gives 3.
    const auto index = static_cast<int>(slider - sliders.data());
    if (LeslieParameters::reachesEngine(index))
        updaters[static_cast<size_t>(index - LeslieParameters::hornRpmSlow)]->setValue(static_cast<float>(slider->getValue()));
}

// Silent, so showing the controller's values does not send the rotor speeds back to it through the
// throttles.
void AdvancedSettingsDialog::loadFromController()
{
    if (leslieController == nullptr)
        return;
    for (int i = 0; i < numParameters; ++i)
        sliders[static_cast<size_t>(i)].setValue(leslieController->getValue(i), juce::dontSendNotification);
    repaint();
}

void AdvancedSettingsDialog::applyToController()
{
    if (leslieController == nullptr)
        return;
    // Emptied before setValues, so that a rotor value still waiting is not delivered on top of the
    // complete set.
    for (auto& updater : updaters)
        updater->flush();
    LeslieParameters::Values values {};
    for (int i = 0; i < numParameters; ++i)
        values[static_cast<size_t>(i)] = sliders[static_cast<size_t>(i)].getValue();
    leslieController->setValues(values);
}

// Here the rotor sliders move without notifying too, so the defaults reach the controller only
// through applyToController.
void AdvancedSettingsDialog::resetToDefaults()
{
    for (int i = 0; i < numParameters; ++i)
        sliders[static_cast<size_t>(i)].setValue(parameters[static_cast<size_t>(i)].initial, juce::dontSendNotification);
    repaint();
}

LesliePreset AdvancedSettingsDialog::createPresetFromDialog() const
{
    LesliePreset preset;
    for (int i = 0; i < numParameters; ++i)
        preset.setValue(i, sliders[static_cast<size_t>(i)].getValue());
    return preset;
}

// The sliders clamp each value to their range and snap it to their step, so a preset saved again
// from the dialog can differ slightly from the file it came from.
void AdvancedSettingsDialog::applyPreset(const LesliePreset& preset)
{
    for (int i = 0; i < numParameters; ++i)
        sliders[static_cast<size_t>(i)].setValue(preset.getValue(i), LeslieParameters::reachesEngine(i)
                                                                         ? juce::sendNotificationAsync
                                                                         : juce::dontSendNotification);
    repaint();
}

void AdvancedSettingsDialog::savePreset()
{
    // Held in a member because the chooser must outlive this call: the answer comes in a callback.
    // The SafePointer covers a dialog deleted in the meantime, and an empty File means that
    // nothing was chosen.
    chooser = std::make_unique<juce::FileChooser>(
        "Save Leslie Preset", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.les", true);
    Windows::launch(*chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting,
                    [safe = juce::Component::SafePointer<AdvancedSettingsDialog>(this)](const juce::FileChooser& c) {
                        if (safe != nullptr && c.getResult() != juce::File())
                            safe->savePresetTo(c.getResult());
                    });
}

void AdvancedSettingsDialog::loadPreset()
{
    chooser = std::make_unique<juce::FileChooser>(
        "Load Leslie Preset", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.les", true);
    Windows::launch(*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [safe = juce::Component::SafePointer<AdvancedSettingsDialog>(this)](const juce::FileChooser& c) {
                        if (safe != nullptr && c.getResult() != juce::File())
                            safe->loadPresetFrom(c.getResult());
                    });
}

void AdvancedSettingsDialog::savePresetTo(const juce::File& chosen)
{
    // The extension is compared without regard to case, so "Slow.LES" stays as it is, while "Slow"
    // and "Slow.txt" both become "Slow.les".
    const auto target = chosen.hasFileExtension("les") ? chosen : chosen.withFileExtension(".les");
    // The chooser asked about the name as typed; a file the new extension
    // points at has not been asked about yet.
    if (target != chosen && target.exists()) {
        // Only result 1, the Replace button, goes on to the name prompt; any other answer leaves
        // the existing file alone. The target is captured by value because the callback can run
        // after this method has returned.
        MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon, "Save Leslie Preset",
                             target.getFullPathName() + " already exists.\nDo you want to replace it?",
                             { "Replace", "Cancel" } },
                           [safe = juce::Component::SafePointer<AdvancedSettingsDialog>(this), target](int result) {
                               if (safe != nullptr && result == 1)
                                   safe->askNameAndSave(target);
                           });
        return;
    }
    askNameAndSave(target);
}

void AdvancedSettingsDialog::askNameAndSave(const juce::File& target)
{
    MessageBoxes::prompt({ juce::MessageBoxIconType::QuestionIcon, "Preset Name", "Enter a name for this preset:",
                           { "OK", "Cancel" } },
                         "Custom Preset",
                         [safe = juce::Component::SafePointer<AdvancedSettingsDialog>(this), target](int result,
                                                                                                   const juce::String& text) {
                             if (safe == nullptr || result != 1)
                                 return;
                             // A name of nothing but spaces is empty after trimming and falls back
                             // to the text the prompt offered.
                             const auto name = text.trim();
                             safe->writePreset(target, name.isEmpty() ? juce::String("Custom Preset") : name);
                         });
}

// The sliders are read here, after the questions have been answered, not when Save Preset was
// pressed. The path is remembered only once the file is written, so a failed save leaves the
// earlier path in place.
void AdvancedSettingsDialog::writePreset(const juce::File& target, const juce::String& name)
{
    auto preset = createPresetFromDialog();
    preset.name = name;
    preset.description = "User-created Leslie preset";
    const auto written = preset.saveToFile(target);
    if (written.failed()) {
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                  "Unable to save preset.\n" + written.getErrorMessage());
        return;
    }
    const auto remembered = saveLastPresetPath(target.getFullPathName());
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Preset Saved",
                              "Preset saved successfully:\n" + target.getFullPathName());
    tellAboutSettingsFile(remembered);
}

void AdvancedSettingsDialog::loadPresetFrom(const juce::File& file)
{
    try {
        // The preset is read completely before any slider moves. If its constructor throws, the
        // sliders and the remembered path stay as they were, and the catch shows the reason.
        const LesliePreset preset(file);
        applyPreset(preset);
        const auto remembered = saveLastPresetPath(file.getFullPathName());
        MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Preset Loaded",
                                  "Preset loaded successfully:\n" + preset.name + "\n\n" + preset.description);
        tellAboutSettingsFile(remembered);
    } catch (const std::exception& e) {
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Load Failed",
                                  "Unable to load preset:\n" + juce::String::fromUTF8(e.what()));
    }
}

void AdvancedSettingsDialog::tellAboutSettingsFile(const PropertiesStore::Saved& saved)
{
    // A preset that looks remembered and is not applied at the next start is
    // a failure shown as success.
    if (saved.isFailureToTell)
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Settings Not Saved",
                                  "Could not write the last preset's path:\n" + FileStore::describeFailure(saved.result)
                                      + "\nThe next start does not apply this preset.");
    // Checked whether or not the first message was shown, as the two reports are independent. An
    // empty File means that no copy was kept.
    if (saved.keptCopy == juce::File())
        return;
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Settings File Replaced",
                              "The file " + getLastPresetSettingsFile().getFullPathName()
                                  + " could not be read. It was kept as " + saved.keptCopy.getFullPathName()
                                  + " and a new one was written.");
}

// Fills the sliders of an open dialog, so only the rotor values go on to the controller, through
// the throttles; the rest wait for applyToController. loadAndApplyLastPreset is the counterpart
// that needs no dialog and sets everything at once.
bool AdvancedSettingsDialog::loadLastPresetAuto()
{
    const auto path = loadLastPresetPath();
    // The absolute-path test comes first because juce::File expects one and asserts on a relative
    // path in debug builds.
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).existsAsFile())
        return false;
    try {
        applyPreset(LesliePreset(juce::File(path)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

juce::File AdvancedSettingsDialog::getLastPresetSettingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Corvanthe/Corvanthe.settings");
}

// Saving and loading each open a new store on the same file with the same key, so the file is all
// they share, and loadAndApplyLastPreset can read what an earlier dialog wrote.
PropertiesStore::Saved AdvancedSettingsDialog::saveLastPresetPath(const juce::String& path)
{
    return PropertiesStore(getLastPresetSettingsFile()).setValue(lastPresetKey, path);
}

juce::String AdvancedSettingsDialog::loadLastPresetPath()
{
    return PropertiesStore(getLastPresetSettingsFile()).getValue(lastPresetKey);
}

bool AdvancedSettingsDialog::loadAndApplyLastPreset(LeslieController* controller)
{
    if (controller == nullptr)
        return false;
    const auto path = loadLastPresetPath();
    // The file layer reads only a small regular file, so a stored path to a
    // FIFO or a huge file cannot hold up the start.
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).existsAsFile())
        return false;
    try {
        // The values go straight from the preset to the controller, past the sliders, so their
        // clamping and snapping does not happen here. The preset is built before setValues is
        // called, so an unreadable file changes nothing.
        controller->setValues(LesliePreset(juce::File(path)).getValues());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void AdvancedSettingsDialog::paint(juce::Graphics& g)
{
    g.fillAll(background);
    g.setColour(juce::Colours::white);
    g.setFont(18.0f);
    // The title takes the top 40 pixels; resized starts the scrolling area below them, at 50.
    g.drawText("Advanced Leslie/Whirl Settings", getLocalBounds().removeFromTop(40), juce::Justification::centred, true);
}

void AdvancedSettingsDialog::resized()
{
    // The columns' height: the third starts lower than the others.
    auto columnHeight = [](size_t firstGroup, int top) {
        // Each group takes its insets, its rows and the gap below; the last gap is taken off
        // again. Two groups of five rows give 10 + 2 * (25 + 190 + 10 + 8) - 8 = 468, or 476 with
        // the third column's extra 8.
        int height = 2 * columnInset + top;
        for (size_t g = firstGroup; g < firstGroup + 2; ++g)
            height += groupTopInset + LeslieParameters::groups[g].count * rowHeight + groupBottomInset + groupGap;
        return height - groupGap;
    };
    const int panelHeight = juce::jmax(columnHeight(0, 0), columnHeight(2, 0), columnHeight(4, groupGap));

    // At 1200 by 840 the view starts at y = 50, ends at 790 and is 1180 wide.
    auto view = getLocalBounds().reduced(10).withTrimmedTop(40).withBottom(getHeight() - buttonStrip);
    parameterView.setBounds(view);
    const bool scrolls = panelHeight > view.getHeight();
    // The scroll bar's width is taken off only when it is needed, so it does not cover the third
    // column. The panel is never shorter than the view.
    parameterPanel.setSize(view.getWidth() - (scrolls ? parameterView.getScrollBarThickness() : 0),
                           juce::jmax(panelHeight, view.getHeight()));
    // A wheel turned to scroll the rows must not move the slider under the
    // pointer: a rotor speed would reach the engine at once.
    for (auto& slider : sliders)
        slider.setScrollWheelEnabled(!scrolls);

    auto area = parameterPanel.getLocalBounds();
    // A third of the whole, then half of what is left, gives three near-equal columns: 1180 splits
    // into 393, 393 and 394.
    auto first = area.removeFromLeft(area.getWidth() / 3).reduced(columnInset);
    auto second = area.removeFromLeft(area.getWidth() / 2).reduced(columnInset);
    auto third = area.reduced(columnInset);
    third.removeFromTop(groupGap);
    // One entry for each group, two groups to a column from top to bottom. A seventh group would
    // need another entry here and a change to the columnHeight calls.
    juce::Rectangle<int>* columns[] = { &first, &first, &second, &second, &third, &third };

    for (size_t g = 0; g < LeslieParameters::groups.size(); ++g) {
        const auto& group = LeslieParameters::groups[g];
        auto& column = *columns[g];
        auto bounds = column.removeFromTop(groupTopInset + group.count * rowHeight + groupBottomInset);
        column.removeFromTop(groupGap);
        groupComponents[g].setBounds(bounds);
        auto rows = bounds.withTrimmedTop(groupTopInset).reduced(groupSideInset, 0);
        for (int i = group.first; i < group.first + group.count; ++i) {
            auto row = rows.removeFromTop(rowHeight);
            labels[static_cast<size_t>(i)].setBounds(row.removeFromTop(labelHeight));
            sliders[static_cast<size_t>(i)].setBounds(row);
        }
    }

    // At the minimum width of 820 the strip is 800 wide and exactly full: five buttons of 150, a
    // gap of 10 within the left pair, two of 10 within the right three, and 20 between the two
    // sets.
    auto strip = getLocalBounds().removeFromBottom(buttonStrip).reduced(10);
    for (auto* button : { &cancelButton, &resetButton, &saveButton }) {
        button->setBounds(strip.removeFromRight(buttonWidth));
        strip.removeFromRight(buttonGap);
    }
    // The loop has already left one gap of 10 after Save; this widens it to 20.
    strip.removeFromRight(20 - buttonGap);
    for (auto* button : { &loadPresetButton, &savePresetButton }) {
        button->setBounds(strip.removeFromLeft(buttonWidth));
        strip.removeFromLeft(buttonGap);
    }
}
