// The console's configuration snapshot (.cvn): drawbars, percussion,
// vibrato, three knobs and the rotary switch, as one line of XML.
#include "CorvantheUIComponent.h"
#include "FileStore.h"
#include "MessageBoxes.h"

#include <cmath>

namespace {

constexpr const char* snapshotRoot = "CorvantheConfiguration";
constexpr const char* snapshotExtension = ".cvn";
const char* const drawbarGroups[] = { "UpperDrawbars", "LowerDrawbars", "PedalDrawbars" };

// A number from the file: absent, unreadable as a number or not finite
// gives the fallback; anything else is clamped to the control's range.
double readNumber(const juce::XmlElement& e, const char* name, double fallback, double low, double high)
{
    if (!e.hasAttribute(name))
        return fallback;
    const double value = e.getDoubleAttribute(name, fallback);
    return std::isfinite(value) ? juce::jlimit(low, high, value) : fallback;
}

int readInteger(const juce::XmlElement& e, const char* name, int fallback, int low, int high)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto value = e.getStringAttribute(name).trim().getLargeIntValue();
    return static_cast<int>(juce::jlimit<juce::int64>(low, high, value));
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
    for (int manual : { 0, 1, 2 }) {
        auto* group = root.createNewChildElement(drawbarGroups[manual]);
        const auto& row = manual == 0 ? upperDrawbars : manual == 1 ? lowerDrawbars : pedalDrawbars;
        for (int i = 0; i < row.size(); ++i)
            group->createNewChildElement("Drawbar" + juce::String(i))->setAttribute("value", row[i]->getValue());
    }
    auto* percussion = root.createNewChildElement("Percussion");
    percussion->setAttribute("onOff", percOnButton->getToggleState() ? 1 : 0);
    percussion->setAttribute("volume", percVolButton->getToggleState() ? 1 : 0);
    percussion->setAttribute("decay", percDecayButton->getToggleState() ? 1 : 0);
    percussion->setAttribute("harmonic", percHarmButton->getToggleState() ? 1 : 0);
    auto* vibrato = root.createNewChildElement("Vibrato");
    vibrato->setAttribute("upper", upperVibButton->getToggleState() ? 1 : 0);
    vibrato->setAttribute("lower", lowerVibButton->getToggleState() ? 1 : 0);
    vibrato->setAttribute("type", static_cast<int>(vibratoTypeKnob->getValue()));
    auto* knobs = root.createNewChildElement("Knobs");
    knobs->setAttribute("keyclick", keyclickKnob->getValue());
    knobs->setAttribute("reverb", reverbKnob->getValue());
    knobs->setAttribute("expression", expressionKnob->getValue());
    // Stored as 1 stop, 0 slow, 2 fast.
    const int storedPosition[] = { 1, 0, 2 };
    root.createNewChildElement("Leslie")->setAttribute("position", storedPosition[juce::jlimit(0, 2, (int) leslieSwitch->position)]);

    return FileStore::writeText(file, root.toString(juce::XmlElement::TextFormat().singleLine())).wasOk();
}

bool CorvantheUIComponent::loadConfigurationFromFile(const juce::File& file)
{
    FileStore::ReadStatus status;
    const auto root = FileStore::readXml(file, FileStore::settingsCap, status);
    if (root == nullptr || !root->hasTagName(snapshotRoot))
        return false;
    using E = CorvantheAudioEngine;
    const bool running = isEngineRunning();

    for (int manual : { 0, 1, 2 }) {
        const auto* group = root->getChildByName(drawbarGroups[manual]);
        if (group == nullptr)
            continue;
        const auto& row = manual == 0 ? upperDrawbars : manual == 1 ? lowerDrawbars : pedalDrawbars;
        for (int i = 0; i < row.size(); ++i) {
            const auto* element = group->getChildByName("Drawbar" + juce::String(i));
            if (element == nullptr)
                continue;
            const double value = readNumber(*element, "value", 8.0, 0.0, 8.0);
            row[i]->setValue(value, juce::sendNotificationAsync);
            if (running)
                audioEngine->setDrawbar(static_cast<E::Manual>(manual), i, static_cast<float>(value * 0.125));
        }
    }
    if (const auto* percussion = root->getChildByName("Percussion")) {
        const bool on = percussion->getBoolAttribute("onOff"), normal = percussion->getBoolAttribute("volume");
        const bool fast = percussion->getBoolAttribute("decay"), third = percussion->getBoolAttribute("harmonic");
        percOnButton->setToggleState(on, juce::dontSendNotification);
        percVolButton->setToggleState(normal, juce::dontSendNotification);
        percDecayButton->setToggleState(fast, juce::dontSendNotification);
        percHarmButton->setToggleState(third, juce::dontSendNotification);
        if (running) {
            audioEngine->setPercussion(on);
            audioEngine->setPercussionVolume(normal ? E::PercVolume::Normal : E::PercVolume::Soft);
            audioEngine->setPercussionDecay(fast ? E::PercDecay::Fast : E::PercDecay::Slow);
            audioEngine->setPercussionHarmonic(third ? E::PercHarm::Third : E::PercHarm::Second);
        }
    }
    if (const auto* vibrato = root->getChildByName("Vibrato")) {
        const bool upper = vibrato->getBoolAttribute("upper"), lower = vibrato->getBoolAttribute("lower");
        const int type = readInteger(*vibrato, "type", 0, 0, 5);
        upperVibButton->setToggleState(upper, juce::dontSendNotification);
        lowerVibButton->setToggleState(lower, juce::dontSendNotification);
        vibratoTypeKnob->setValue(type, juce::sendNotificationAsync);
        if (running) {
            audioEngine->setVibratoUpper(upper);
            audioEngine->setVibratoLower(lower);
            audioEngine->setVibratoType(type);
        }
    }
    if (const auto* knobs = root->getChildByName("Knobs")) {
        const double keyclick = readNumber(*knobs, "keyclick", 0.0, 0.0, 127.0);
        const double reverb = readNumber(*knobs, "reverb", 0.0, 0.0, 127.0);
        const double expression = readNumber(*knobs, "expression", 127.0, 0.0, 127.0);
        keyclickKnob->setValue(keyclick, juce::sendNotificationAsync);
        reverbKnob->setValue(reverb, juce::sendNotificationAsync);
        expressionKnob->setValue(expression, juce::sendNotificationAsync);
        if (running) {
            audioEngine->setKeyclickLevel(static_cast<float>(keyclick / 127.0));
            audioEngine->setReverb(static_cast<float>(reverb / 127.0));
            audioEngine->setExpression(ConsoleControls::expressionGain(static_cast<float>(expression / 127.0), expressionCurveK));
        }
    }
    if (const auto* leslie = root->getChildByName("Leslie")) {
        const int stored = readInteger(*leslie, "position", 1, -1, 3);
        leslieSwitch->position = stored == 0 ? LeslieSwitch3Way::Slow : stored == 2 ? LeslieSwitch3Way::Fast : LeslieSwitch3Way::Stop;
        leslieSwitch->repaint();
        if (running)
            audioEngine->setRotarySpeed(static_cast<E::RotarySpeed>(leslieSwitch->position));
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
