// The console's configuration snapshot (.cvn): drawbars, percussion,
// vibrato, three knobs and the rotary switch, as one line of XML.
#include "CorvantheUIComponent.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/CheckedNumbers.h"

#include <cmath>

namespace {

constexpr const char* snapshotRoot = "CorvantheConfiguration";
constexpr const char* snapshotExtension = ".cvn";

// A number from the file: absent, unreadable as a number or not finite
// gives the fallback; anything else is clamped to the control's range.
double readSnapshotNumber(const juce::XmlElement& e, const char* name, double fallback, double low, double high)
{
    if (!e.hasAttribute(name))
        return fallback;
    const double value = e.getDoubleAttribute(name, fallback);
    return std::isfinite(value) ? juce::jlimit(low, high, value) : fallback;
}

// Text that is no number reads as 0, as the XML reader reads it; digits
// beyond the 64-bit range give the fallback (never a value wrapped into
// range); the rest is clamped.
int readSnapshotInteger(const juce::XmlElement& e, const char* name, int fallback, int low, int high)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto value = CheckedNumbers::parseInteger(e.getStringAttribute(name)).value_or(0);
    return CheckedNumbers::isSaturated(value) ? fallback : CheckedNumbers::clampToInt(value, low, high);
}

// The rotary switch is stored as 1 stop, 0 slow, 2 fast.
constexpr int storedRotary[] = { 1, 0, 2 };

juce::String drawbarElement(const ControlDefinition& control) { return "Drawbar" + juce::String(control.index); }

// The element holding the control's attribute; null when the file has none.
const juce::XmlElement* findElement(const juce::XmlElement& root, const ControlDefinition& control)
{
    const auto* group = root.getChildByName(control.snapshotGroup);
    if (group == nullptr || control.action != ControlAction::drawbar)
        return group;
    return group->getChildByName(drawbarElement(control));
}

juce::XmlElement& makeElement(juce::XmlElement& root, const ControlDefinition& control)
{
    auto* group = root.getChildByName(control.snapshotGroup);
    if (group == nullptr)
        group = root.createNewChildElement(control.snapshotGroup);
    return control.action == ControlAction::drawbar ? *group->createNewChildElement(drawbarElement(control)) : *group;
}

void writePosition(juce::XmlElement& e, const ControlDefinition& control, double position)
{
    const char* attribute = control.snapshotAttribute;
    if (control.isSwitch())
        e.setAttribute(attribute, position > 0.5 ? 1 : 0);
    else if (control.action == ControlAction::vibratoType)
        e.setAttribute(attribute, static_cast<int>(position));
    else if (control.action == ControlAction::rotarySpeed)
        e.setAttribute(attribute, storedRotary[juce::jlimit(0, 2, static_cast<int>(position))]);
    else
        e.setAttribute(attribute, position);
}

double readPosition(const juce::XmlElement& e, const ControlDefinition& control)
{
    const char* attribute = control.snapshotAttribute;
    if (control.isSwitch())
        return e.getBoolAttribute(attribute) ? 1.0 : 0.0;
    switch (control.action) {
    case ControlAction::drawbar: return readSnapshotNumber(e, attribute, 8.0, 0.0, 8.0);
    case ControlAction::vibratoType: return readSnapshotInteger(e, attribute, 0, 0, 5);
    case ControlAction::rotarySpeed: {
        const int stored = readSnapshotInteger(e, attribute, 1, -1, 3);
        return stored == 0 ? 1 : stored == 2 ? 2 : 0;
    }
    case ControlAction::expression: return readSnapshotNumber(e, attribute, 127.0, 0.0, 127.0);
    default: return readSnapshotNumber(e, attribute, 0.0, 0.0, 127.0);
    }
}

} // namespace

juce::File CorvantheUIComponent::withSnapshotExtension(const juce::File& chosen)
{
    return chosen.getFileExtension() == snapshotExtension ? chosen : chosen.withFileExtension(snapshotExtension);
}

bool CorvantheUIComponent::saveConfigurationToFile(const juce::File& file)
{
    juce::XmlElement root(snapshotRoot);
    root.setAttribute("version", "1.0");
    root.setAttribute("date", juce::Time::getCurrentTime().toString(true, true, true, false));
    for (const auto& control : controls)
        if (control.snapshotGroup != nullptr)
            writePosition(makeElement(root, control), control, getControlPosition(control));
    return FileStore::writeText(file, root.toString(juce::XmlElement::TextFormat().singleLine())).wasOk();
}

bool CorvantheUIComponent::loadConfigurationFromFile(const juce::File& file)
{
    FileStore::ReadStatus status;
    const auto root = FileStore::readXml(file, FileStore::settingsCap, status);
    if (root == nullptr || !root->hasTagName(snapshotRoot))
        return false;
    for (const auto& control : controls) {
        if (control.snapshotGroup == nullptr)
            continue;
        if (const auto* element = findElement(*root, control)) {
            setControlPosition(control, readPosition(*element, control));
            sendControlToEngine(control);
        }
    }
    return true;
}

void CorvantheUIComponent::showSnapshotResult(bool ok, bool saving, const juce::File& file)
{
    const auto name = file.getFileName();
    if (saving)
        MessageBoxes::showMessage(ok ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                  ok ? "Configuration Saved" : "Save Failed",
                                  (ok ? "Configuration saved successfully to:\n" : "Failed to save configuration to:\n") + name);
    else
        MessageBoxes::showMessage(ok ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                  ok ? "Configuration Loaded" : "Load Failed",
                                  (ok ? "Configuration loaded successfully from:\n" : "Failed to load configuration from:\n") + name);
}

void CorvantheUIComponent::saveConfigurationChosen(const juce::File& chosen)
{
    const auto target = withSnapshotExtension(chosen);
    if (target != chosen && target.exists()) {
        // The user chose another name; replacing this file needs their word.
        MessageBoxes::show({ juce::MessageBoxIconType::QuestionIcon, "Replace File?",
                             target.getFileName() + " already exists. Replace it?", { "Replace", "Cancel" } },
                           [safe = safeThis, target](int result) {
                               if (safe != nullptr && result == 1)
                                   safe->showSnapshotResult(safe->saveConfigurationToFile(target), true, target);
                           });
        return;
    }
    showSnapshotResult(saveConfigurationToFile(target), true, target);
}

void CorvantheUIComponent::loadConfigurationChosen(const juce::File& chosen)
{
    if (chosen.existsAsFile())
        showSnapshotResult(loadConfigurationFromFile(chosen), false, chosen);
}

void CorvantheUIComponent::showLoadConfigDialog()
{
    snapshotChooser = std::make_unique<juce::FileChooser>(
        "Select Corvanthe Configuration File", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.cvn");
    snapshotChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [safe = safeThis](const juce::FileChooser& chooser) {
                                     if (safe != nullptr && chooser.getResult() != juce::File())
                                         safe->loadConfigurationChosen(chooser.getResult());
                                 });
}

void CorvantheUIComponent::showSaveConfigDialog()
{
    snapshotChooser = std::make_unique<juce::FileChooser>(
        "Save Corvanthe Configuration", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.cvn");
    snapshotChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                 [safe = safeThis](const juce::FileChooser& chooser) {
                                     if (safe != nullptr && chooser.getResult() != juce::File())
                                         safe->saveConfigurationChosen(chooser.getResult());
                                 });
}
