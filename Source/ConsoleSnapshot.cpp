// The console's configuration snapshot (.cvn): drawbars, percussion,
// vibrato, three knobs and the rotary switch, as one line of XML.
#include "CorvantheUIComponent.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"

namespace {

constexpr const char* snapshotRoot = "CorvantheConfiguration";
constexpr const char* snapshotExtension = ".cvn";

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
            ConsoleControls::writeSnapshot(makeElement(root, control), control, getControlPosition(control));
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
            setControlPosition(control, ConsoleControls::readSnapshot(*element, control));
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
