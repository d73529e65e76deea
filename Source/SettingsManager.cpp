/*
 * Turns the settings record into one XML tree and back. Loading runs from readSettingsXml through
 * parse to a check of the audio format, and falls back to defaults where the file gives nothing
 * usable. Saving starts from a fresh tree (createXml) or from the stored one with two attributes
 * changed, and both ways end in writeFile, which moves an unreadable file aside before writing.
 * Failures to save come back as a juce::Result whose text begins with the file's path.
 */
#include "SettingsManager.h"

#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/CheckedNumbers.h"

#include <iostream>

namespace {

constexpr const char* rootName = "CorvantheSettings";

void log(const juce::String& line) { std::cout << line << std::endl; }

// Digits beyond the 64-bit range give the field's default; the rest is kept
// only within the field's range.
constexpr auto hugeIsDefault = CheckedNumbers::Huge::fallback;

constexpr int intLow = std::numeric_limits<int>::min();
constexpr int intHigh = std::numeric_limits<int>::max();

// A null tree has two causes, and unreadable tells them apart: it stays false when the file is
// missing and becomes true when something was there but gave no tree with the expected root.
// Well-formed XML under another root tag is dropped here, so it counts as unreadable too.
std::unique_ptr<juce::XmlElement> readSettingsXml(const juce::File& file, bool& unreadable)
{
    FileStore::ReadStatus status;
    auto xml = FileStore::readXml(file, FileStore::settingsCap, status);
    if (xml != nullptr && !xml->hasTagName(rootName))
        xml.reset();
    unreadable = status != FileStore::ReadStatus::missing && xml == nullptr;
    return xml;
}

// Starts from a default record, so a missing Audio or MIDI element leaves that whole group at its
// defaults, and a missing attribute takes the default passed beside its name. The names must match
// those createXml writes.
SettingsManager::Settings parse(const juce::XmlElement& root)
{
    using CheckedNumbers::readIntAttribute;
    SettingsManager::Settings s;
    const SettingsManager::Settings defaults;
    if (auto* audio = root.getChildByName("Audio")) {
        // Out-of-range rates and sizes stay out of range (and so invalid) rather than wrapping.
        s.sampleRate = readIntAttribute(*audio, "sampleRate", defaults.sampleRate, intLow, intHigh, hugeIsDefault);
        s.bufferSize = readIntAttribute(*audio, "bufferSize", defaults.bufferSize, intLow, intHigh, hugeIsDefault);
        s.outputDevice = audio->getStringAttribute("outputDevice", defaults.outputDevice);
        s.deviceId = readIntAttribute(*audio, "deviceId", defaults.deviceId, -1, intHigh, hugeIsDefault);
        s.audioAPI = audio->getStringAttribute("audioAPI", defaults.audioAPI);
        s.exclusiveMode = audio->getBoolAttribute("exclusiveMode", defaults.exclusiveMode);
        s.targetLatency = readIntAttribute(*audio, "targetLatency", defaults.targetLatency, 0, intHigh, hugeIsDefault);
    }
    if (auto* midi = root.getChildByName("MIDI")) {
        for (auto* input : midi->getChildWithTagNameIterator("Input")) {
            // Read as 64-bit, never wrapped; text that is not a number reads as 0, as JUCE reads it.
            const auto id = CheckedNumbers::parseInteger(input->getStringAttribute("id", "-1")).value_or(0);
            // An Input without an id reads as -1 and is skipped, and 3000000000 is skipped because
            // it does not fit an int. The test must come before the cast below, which would
            // otherwise change such a value.
            if (id >= 0 && id <= intHigh) {
                // The three lists grow together, even when name or identifier is empty, so one
                // index means the same input in all of them. createXml relies on that when it
                // writes them back.
                s.midiInputIds.add(static_cast<int>(id));
                s.midiInputNames.add(input->getStringAttribute("name"));
                s.midiInputIdentifiers.add(input->getStringAttribute("identifier"));
            }
        }
    }
    s.enableConsoleLogs = root.getBoolAttribute("EnableConsoleLogs", defaults.enableConsoleLogs);
    s.autoDetectMidi = root.getBoolAttribute("AutoDetectMidi", defaults.autoDetectMidi);
    s.expressionMin = readIntAttribute(root, "ExpressionMin", defaults.expressionMin, 0, 127, hugeIsDefault);
    s.expressionMax = readIntAttribute(root, "ExpressionMax", defaults.expressionMax, 0, 127, hugeIsDefault);
    return s;
}

} // namespace

// Only builds the path; nothing is created here. The folder is made by writeFile at the first save
// that needs it.
juce::File SettingsManager::getSettingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheV2Dirty")
        .getChildFile("settings.xml");
}

SettingsManager::Settings SettingsManager::loadSettings() const
{
    Settings s;
    try {
        bool unreadable = false;
        auto xml = readSettingsXml(getSettingsFile(), unreadable);
        if (xml == nullptr)
            return {};
        // The record is assigned only once parse has returned, so an exception inside it leaves s
        // at its defaults rather than half filled.
        s = parse(*xml);
    } catch (...) {
        // Whatever was read is checked below like the rest.
    }
    if (!s.isValid()) {
        // Only the audio format is wrong: the user's inputs and range survive.
        const Settings defaults;
        // Both values are replaced even when only one is wrong, so a stored rate is not paired
        // with a default buffer size.
        s.sampleRate = defaults.sampleRate;
        s.bufferSize = defaults.bufferSize;
    }
    return s;
}

// The counterpart of parse: a field added or renamed here must be changed there too, or it
// silently reads back as its default. Flags are written as 1 or 0, which getBoolAttribute reads
// back as true or false.
std::unique_ptr<juce::XmlElement> SettingsManager::createXml(const Settings& s)
{
    auto root = std::make_unique<juce::XmlElement>(rootName);
    root->setAttribute("EnableConsoleLogs", s.enableConsoleLogs ? 1 : 0);
    root->setAttribute("AutoDetectMidi", s.autoDetectMidi ? 1 : 0);
    root->setAttribute("ExpressionMin", s.expressionMin);
    root->setAttribute("ExpressionMax", s.expressionMax);
    // The new child belongs to root; the pointer is only borrowed and stays valid while root
    // lives.
    auto* audio = root->createNewChildElement("Audio");
    audio->setAttribute("sampleRate", s.sampleRate);
    audio->setAttribute("bufferSize", s.bufferSize);
    audio->setAttribute("outputDevice", s.outputDevice);
    audio->setAttribute("deviceId", s.deviceId);
    audio->setAttribute("audioAPI", s.audioAPI);
    audio->setAttribute("exclusiveMode", s.exclusiveMode ? 1 : 0);
    audio->setAttribute("targetLatency", s.targetLatency);
    auto* midi = root->createNewChildElement("MIDI");
    for (int i = 0; i < s.midiInputIds.size(); ++i) {
        auto* input = midi->createNewChildElement("Input");
        input->setAttribute("id", s.midiInputIds[i]);
        // The ids decide how many inputs are written. A shorter name list is tested by size, while
        // the identifiers need no such test because a StringArray gives an empty string for an
        // index past its end.
        if (i < s.midiInputNames.size())
            input->setAttribute("name", s.midiInputNames[i]);
        if (s.midiInputIdentifiers[i].isNotEmpty())
            input->setAttribute("identifier", s.midiInputIdentifiers[i]);
    }
    return root;
}

// The result answers whether the path may now be written. A readable or missing file gives true
// with an empty keptCopy, a moved one gives true with its new place, and a failed move gives
// false. Once moved, the file is missing, so a later call has nothing to do.
bool SettingsManager::keepUnreadableFile(const juce::File& file, juce::File& keptCopy)
{
    keptCopy = juce::File();
    bool unreadable = false;
    readSettingsXml(file, unreadable);
    if (!unreadable || !FileStore::isPresent(file))
        return true;
    keptCopy = FileStore::keepAsBad(file);
    return keptCopy != juce::File();
}

// False covers both a file that needed no move and one that could not be moved; only the second
// shows a message. The test of keptCopy comes first because a successful move also leaves kept
// true.
bool SettingsManager::keepUnreadableFileAtStart()
{
    const auto file = getSettingsFile();
    juce::File keptCopy;
    const bool kept = keepUnreadableFile(file, keptCopy);
    if (keptCopy != juce::File())
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Settings",
                                  "The settings file could not be read. It was kept as " + keptCopy.getFullPathName()
                                      + " and the default settings are used.");
    else if (!kept)
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Settings",
                                  "The settings file " + file.getFullPathName()
                                      + " could not be read and could not be moved aside. The default settings are used.");
    return keptCopy != juce::File();
}

namespace {

juce::Result failureOf(const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail(file.getFullPathName() + ": " + reason);
}

} // namespace

// An unsupported format is refused before the file is touched, so the stored settings stay as they
// were. Exceptions thrown while building or writing the tree are turned into a failed result, and
// the last return is reached only from the catch-all.
juce::Result SettingsManager::saveSettings(const Settings& settings)
{
    try {
        log("[Corvanthe] SESSION 82B: Saving settings...");
        if (!settings.isValid()) {
            log("[Corvanthe] ERROR: Invalid settings, cannot save");
            return failureOf(getSettingsFile(), "the sample rate or buffer size is not supported");
        }
        log("[Corvanthe] Settings are valid");
        const auto xml = createXml(settings);
        log("[Corvanthe] XML structure created");
        return writeFile(*xml);
    } catch (const std::exception& e) {
        log("[Corvanthe] ERROR: Exception during save: " + juce::String(e.what()));
        return failureOf(getSettingsFile(), e.what());
    } catch (...) {
        log("[Corvanthe] ERROR: Exception during save: unknown");
    }
    return failureOf(getSettingsFile(), "unknown error");
}

// The order matters: the folder is made and checked for write access before the old file is moved
// aside, so a folder that cannot be written leaves that file in place.
juce::Result SettingsManager::writeFile(const juce::XmlElement& xml)
{
    const auto file = getSettingsFile();
    const auto failure = [&file](const juce::String& reason) { return failureOf(file, reason); };
    const auto folder = file.getParentDirectory();
    log("[Corvanthe] Settings file path: " + file.getFullPathName());
    log("[Corvanthe] Parent directory: " + folder.getFullPathName());
    if (folder.isDirectory()) {
        log("[Corvanthe] Parent directory exists");
    } else {
        log("[Corvanthe] Parent directory does not exist, creating...");
        const auto created = folder.createDirectory();
        // The second test catches a path that is still no folder although creation reported
        // success. A success carries no error text, so the reason is then made up here.
        if (created.failed() || !folder.isDirectory()) {
            const auto reason = created.failed() ? created.getErrorMessage() : folder.getFullPathName() + " is not a folder";
            log("[Corvanthe] ERROR: Failed to create parent directory: " + reason);
            return failure("its folder cannot be made (" + reason + ")");
        }
        log("[Corvanthe] Parent directory created successfully");
    }
    if (!folder.hasWriteAccess()) {
        log("[Corvanthe] ERROR: No write access to parent directory");
        return failure("its folder cannot be written to");
    }
    log("[Corvanthe] Write access verified");
    log("[Corvanthe] Writing XML file...");
    juce::File keptCopy;
    const bool ready = keepUnreadableFile(file, keptCopy);
    // When the move failed, writeXml is not called and the unreadable file is left as it is. In
    // that case keptCopy is empty, so no notice appears below and only the returned failure tells
    // of it.
    const auto written = ready ? FileStore::writeXml(file, xml) : failure("the unreadable file could not be moved aside");
    // Told only now, so the notice says what really happened to the new settings.
    if (keptCopy != juce::File())
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Settings",
                                  "The settings file could not be read. It was kept as " + keptCopy.getFullPathName()
                                      + (written.wasOk() ? juce::String(" and new settings were saved.")
                                                         : ". The new settings could not be saved: "
                                                               + written.getErrorMessage()));
    if (written.failed()) {
        log("[Corvanthe] ERROR: Failed to write XML file");
        return written;
    }
    log("[Corvanthe] Settings saved successfully to: " + file.getFullPathName());
    return written;
}

// Changes two attributes in the stored tree instead of saving a whole record, so everything else
// in the file keeps its stored value.
juce::Result SettingsManager::saveExpressionRange(int expressionMin, int expressionMax)
{
    try {
        bool unreadable = false;
        // The unreadable flag is not needed here, since writeFile examines the file again and
        // moves it aside if it must.
        auto xml = readSettingsXml(getSettingsFile(), unreadable);
        // Nothing usable stored: a file of the range alone. The record's
        // defaults would store a format the organ does not run.
        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement>(rootName);
        // Each end is limited on its own: -3 is stored as 0 and 140 as 127.
        xml->setAttribute("ExpressionMin", juce::jlimit(0, 127, expressionMin));
        xml->setAttribute("ExpressionMax", juce::jlimit(0, 127, expressionMax));
        return writeFile(*xml);
    } catch (const std::exception& e) {
        return failureOf(getSettingsFile(), e.what());
    }
}

// True when either attribute is stored, and also for a present file that cannot be read; false for
// a missing file. A file that saveExpressionRange made from nothing has no Audio element, so it
// gives false.
bool SettingsManager::storesAudioFormat() const
{
    bool unreadable = false;
    const auto xml = readSettingsXml(getSettingsFile(), unreadable);
    // A file that does not read as settings gives the record's format, as it always has.
    if (xml == nullptr)
        return unreadable;
    const auto* audio = xml->getChildByName("Audio");
    return audio != nullptr && (audio->hasAttribute("sampleRate") || audio->hasAttribute("bufferSize"));
}
