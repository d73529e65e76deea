/*
 * Keeps the crash count, the safe-mode switch and its choices in memory, with files behind them so
 * that they outlast the process. The constructor loads the stored values; enterSafeMode,
 * leaveSafeMode and setSafeModeSettings write their changes back, while exitSafeMode touches
 * memory only. markStartupBegin and markStartupSuccess bracket a start by writing and deleting the
 * flag file. checkStartupState turns a flag still lying there into a higher count and, at three,
 * into safe mode.
 */
#include "SafeModeManager.h"

#include "common/CheckedNumbers.h"
#include "common/FileStore.h"

namespace {

// A count far past the safe-mode threshold; clamping keeps += 1 from overflowing.
constexpr juce::int64 maxCrashCount = 1000000;

juce::File userDataFolder(const char* name)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(name);
}

// Names the folder without creating it, so deleteAllConfigFiles can tell whether there is anything
// to delete.
juce::File configFolderPath() { return userDataFolder("Corvanthe"); }

} // namespace

SafeModeManager& SafeModeManager::getInstance()
{
    static SafeModeManager instance;
    return instance;
}

SafeModeManager::SafeModeManager()
{
    // The flag file is not looked at here, so previousCrashDetected stays false until
    // checkStartupState finds a flag.
    loadCrashCount();
    loadSafeModeSettings();
}

juce::File SafeModeManager::getConfigDirectory()
{
    const auto folder = configFolderPath();
    // Merely asking for the path of the flag, count or settings file can therefore create the
    // folder.
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File SafeModeManager::getCrashFlagFile() { return getConfigDirectory().getChildFile(".startup_in_progress"); }
juce::File SafeModeManager::getCrashCountFile() { return getConfigDirectory().getChildFile(".crash_count"); }
juce::File SafeModeManager::getSafeModeSettingsFile() { return getConfigDirectory().getChildFile("safemode_settings.xml"); }

juce::File SafeModeManager::getAudioSettingsFile()
{
    // Lies outside getConfigDirectory, so deleteAllConfigFiles leaves it alone and does not bring
    // back the first-run state.
    return userDataFolder("CorvantheV2Dirty").getChildFile("settings.xml");
}

void SafeModeManager::markStartupBegin()
{
    // A flag the last start left is rewritten, never counted: a start that was
    // quit or killed within its first seconds is no crash.
    FileStore::writeText(getCrashFlagFile(), juce::Time::getCurrentTime().toString(true, true, true, false));
}

void SafeModeManager::markStartupSuccess()
{
    getCrashFlagFile().deleteFile();
    // The count file is rewritten only when there was something to clear, so an ordinary start
    // costs no extra write.
    if (consecutiveCrashCount > 0) {
        consecutiveCrashCount = 0;
        saveCrashCount();
    }
    previousCrashDetected = false;
}

SafeModeManager::StartupState SafeModeManager::checkStartupState()
{
    // Tested before the flag: without audio settings a flag left behind is neither counted nor
    // removed, and FirstRun is returned even when safe mode is on.
    if (!getAudioSettingsFile().existsAsFile())
        return StartupState::FirstRun;
    // Without a flag the stored count is left alone, neither raised nor cleared.
    if (!getCrashFlagFile().existsAsFile())
        return safeModeActive ? StartupState::SafeMode : StartupState::Normal;

    previousCrashDetected = true;
    // From a stored 1 the count becomes 2 and PreviousCrash is returned; from 2 it becomes 3 and
    // safe mode is entered. The flag file stays in place, so a second call in the same start would
    // count it again.
    consecutiveCrashCount = static_cast<int>(juce::jmin<juce::int64>(consecutiveCrashCount + 1, maxCrashCount));
    saveCrashCount();
    if (consecutiveCrashCount >= 3) {
        enterSafeMode();
        return StartupState::SafeMode;
    }
    return StartupState::PreviousCrash;
}

void SafeModeManager::resetCrashCount()
{
    consecutiveCrashCount = 0;
    saveCrashCount();
    previousCrashDetected = false;
    getCrashFlagFile().deleteFile();
}

void SafeModeManager::enterSafeMode()
{
    safeModeActive = true;
    // Choices made through setSafeModeSettings are lost here, also when safe mode was already on.
    settings = {};
    saveSafeModeSettings();
}

void SafeModeManager::exitSafeMode() { safeModeActive = false; }

void SafeModeManager::leaveSafeMode()
{
    exitSafeMode();
    saveSafeModeSettings();
}

void SafeModeManager::loadSafeModeSettings()
{
    FileStore::ReadStatus status;
    const auto xml = FileStore::readXml(getSafeModeSettingsFile(), FileStore::settingsCap, status);
    // Without XML of the right kind nothing changes: on construction the member defaults stand, on
    // a later call the values already held.
    if (xml == nullptr || !xml->hasTagName("SafeModeSettings"))
        return;

    using namespace CheckedNumbers;
    // The fallbacks come from a fresh SafeModeSettings, not from the current choices, so a missing
    // attribute does not keep the value held before the load.
    const SafeModeSettings defaults;
    safeModeActive = readFlagAttribute(*xml, "active", false);
    settings.disableASIO = readFlagAttribute(*xml, "disableASIO", defaults.disableASIO);
    settings.useDefaultAudio = readFlagAttribute(*xml, "useDefaultAudio", defaults.useDefaultAudio);
    // Clamped to what the engine accepts.
    settings.bufferSize = static_cast<int>(readInt64Attribute(*xml, "bufferSize", 64, 4096, defaults.bufferSize));
    settings.sampleRate = readRealAttribute(*xml, "sampleRate", 44100.0, 48000.0, defaults.sampleRate);
    settings.disableMidiAutoDetect = readFlagAttribute(*xml, "disableMidiAutoDetect", defaults.disableMidiAutoDetect);
    settings.disableAllMidi = readFlagAttribute(*xml, "disableAllMidi", defaults.disableAllMidi);
    settings.disableNetworking = readFlagAttribute(*xml, "disableNetworking", defaults.disableNetworking);
    settings.disableAnimations = readFlagAttribute(*xml, "disableAnimations", defaults.disableAnimations);
    settings.disableTransparency = readFlagAttribute(*xml, "disableTransparency", defaults.disableTransparency);
    settings.simplifiedUI = readFlagAttribute(*xml, "simplifiedUI", defaults.simplifiedUI);
    settings.reducedPolyphony = readFlagAttribute(*xml, "reducedPolyphony", defaults.reducedPolyphony);
}

void SafeModeManager::saveSafeModeSettings()
{
    juce::XmlElement xml("SafeModeSettings");
    // The switch is written along with the choices, so setSafeModeSettings called after
    // exitSafeMode also stores the switch as off.
    xml.setAttribute("active", safeModeActive ? 1 : 0);
    xml.setAttribute("disableASIO", settings.disableASIO ? 1 : 0);
    xml.setAttribute("useDefaultAudio", settings.useDefaultAudio ? 1 : 0);
    // Written as held: the limits of 64 to 4096 are applied when the file is read, not here.
    xml.setAttribute("bufferSize", settings.bufferSize);
    xml.setAttribute("sampleRate", settings.sampleRate);
    xml.setAttribute("disableMidiAutoDetect", settings.disableMidiAutoDetect ? 1 : 0);
    xml.setAttribute("disableAllMidi", settings.disableAllMidi ? 1 : 0);
    xml.setAttribute("disableNetworking", settings.disableNetworking ? 1 : 0);
    xml.setAttribute("disableAnimations", settings.disableAnimations ? 1 : 0);
    xml.setAttribute("disableTransparency", settings.disableTransparency ? 1 : 0);
    xml.setAttribute("simplifiedUI", settings.simplifiedUI ? 1 : 0);
    xml.setAttribute("reducedPolyphony", settings.reducedPolyphony ? 1 : 0);
    FileStore::writeXml(getSafeModeSettingsFile(), xml);
}

void SafeModeManager::setSafeModeSettings(const SafeModeSettings& newSettings)
{
    settings = newSettings;
    saveSafeModeSettings();
}

void SafeModeManager::loadCrashCount()
{
    // If the file does not read, the count keeps its value, which is 0 on construction.
    const auto stored = FileStore::read(getCrashCountFile(), FileStore::settingsCap);
    if (stored.ok())
        consecutiveCrashCount = static_cast<int>(CheckedNumbers::readInteger(stored.text(), 0, maxCrashCount, 0));
}

void SafeModeManager::saveCrashCount()
{
    FileStore::writeText(getCrashCountFile(), juce::String(consecutiveCrashCount));
}

juce::Array<juce::File> SafeModeManager::getResetFiles()
{
    const auto config = getConfigDirectory();
    juce::Array<juce::File> files { getAudioSettingsFile(),
                                    userDataFolder("CorvantheDirty").getChildFile("manual_config.json"),
                                    config.getChildFile("midi_mappings.xml"),
                                    config.getChildFile("safemode_settings.xml"),
                                    config.getChildFile("compat_prefs.xml") };
    const auto presets = userDataFolder("CorvantheDirty").getChildFile("presets");
    // The ? stands for exactly one character: "Grand_Bank1.pres" is listed, "Grand_Bank12.pres" is
    // not. The false keeps the search out of subfolders.
    for (const auto* pattern : { "*_Bank?.pres", "*_CustomBanks.json" })
        files.addArray(presets.findChildFiles(juce::File::findFiles, false, pattern));
    // The fixed paths above were listed unchecked; this pass drops those that are not there.
    juce::Array<juce::File> existing;
    for (const auto& file : files)
        if (file.existsAsFile())
            existing.add(file);
    return existing;
}

void SafeModeManager::resetAllSettings()
{
    for (const auto& file : getResetFiles())
        file.deleteFile();
    // The crash-count file is not among the deleted ones; it is rewritten with 0 here.
    resetCrashCount();
    safeModeActive = false;
}

void SafeModeManager::deleteAllConfigFiles()
{
    // Only the disk is changed: count, switch and choices stay in memory, and a later save writes
    // them into the new folder.
    const auto folder = configFolderPath();
    if (folder.isDirectory()) {
        folder.deleteRecursively(false);
        folder.createDirectory();
    }
}
