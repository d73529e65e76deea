/*
 * Decides at the start whether the application may go on and tells the user when it may not.
 * runStartupChecks lets performAllChecks gather the facts, then handles a previous crash, then
 * critical errors, and last reads the safe-mode switch, a step that a start with critical errors
 * does not reach. The facts and the safe-mode manager come through an Environment, and the
 * overloads without one use the real machine. Alerts are answered later through callbacks, so the
 * Result returned does not hold the user's choice.
 */
#include "StartupChecker.h"

#include "CompatibilityDialog.h"
#include "common/MessageBoxes.h"

#include <juce_events/juce_events.h>

namespace {

// Built from the code point, so it does not depend on how this source file is encoded.
const juce::String bullet = juce::String::charToString(0x2022) + " ";

SafeModeManager& safeModeOf(const StartupChecker::Environment& environment)
{
    // The process-wide manager is fetched only when none was given, so an environment with its own
    // neither creates that one here nor makes it read its files.
    return environment.safeModeManager != nullptr ? *environment.safeModeManager : SafeModeManager::getInstance();
}

bool needsRuntime(const juce::String& error)
{
    // Looks anywhere in the entry, name or detail, and inside words too: "vcruntime140.dll not
    // found" matches by both its "vcruntime" and its "dll".
    return error.containsIgnoreCase("Visual C++") || error.containsIgnoreCase("vcruntime")
           || error.containsIgnoreCase("DLL");
}

} // namespace

StartupChecker::Environment StartupChecker::Environment::system()
{
    Environment environment;
    environment.requirements = [] { return SystemCompatibility::checkAllRequirements(); };
    environment.recommendedAudio = [] { return AudioCompatibility::getRecommendedSettings(); };
    environment.midiInputs = [] { return MidiCompatibility::getInputDevices(); };
    environment.openUrl = [](const juce::String& url) { juce::URL(url).launchInDefaultBrowser(); };
    return environment;
}

StartupChecker::Result StartupChecker::runStartupChecks(bool showDialogs)
{
    return runStartupChecks(showDialogs, Environment::system());
}

StartupChecker::Result StartupChecker::runStartupChecks(bool showDialogs, const Environment& environment)
{
    // Comes first because the handlers below read its error list and add to the same Result.
    auto result = performAllChecks(environment);
    auto& safeMode = safeModeOf(environment);
    if (safeMode.wasPreviousCrashDetected()) {
        handleCrashRecovery(result, showDialogs, environment);
        if (result.shouldExit)
            return result;
    }
    // Recovery has already run, so safe mode may be on and stored even when the start ends here.
    if (!result.criticalErrors.isEmpty()) {
        handleCriticalErrors(result, showDialogs, environment);
        return result;
    }
    // Read after recovery, which may just have turned the switch on. It can also be on from an
    // earlier start, through the stored file, with no crash detected now.
    if (safeMode.isSafeModeActive()) {
        result.safeMode = true;
        safeMode.applySafeModeSettings();
    }
    return result;
}

StartupChecker::Result StartupChecker::performAllChecks() { return performAllChecks(Environment::system()); }

StartupChecker::Result StartupChecker::performAllChecks(const Environment& environment)
{
    Result result;
    for (const auto& r : environment.requirements()) {
        // A met requirement leaves no trace. An unmet one goes to exactly one list, and a critical
        // one does not set hasWarnings.
        if (r.met)
            continue;
        const auto entry = r.name + ": " + r.detail;
        if (r.critical) {
            result.criticalErrors.add(entry);
        } else {
            result.warnings.add(entry);
            result.hasWarnings = true;
        }
    }

    result.recommendedAudio = environment.recommendedAudio();
    // Kept twice: bare in message, and with the prefix in warnings, where it stands among entries
    // from other checks.
    if (result.recommendedAudio.warning.isNotEmpty()) {
        result.message = result.recommendedAudio.warning;
        result.warnings.add("Audio: " + result.recommendedAudio.warning);
        result.hasWarnings = true;
    }

    // Taken from the machine even when the environment supplies its own MIDI inputs.
    result.midiCapabilities = MidiCompatibility::getCapabilities();
    if (environment.midiInputs().isEmpty()) {
        result.warnings.add("No MIDI input devices detected. On-screen keyboards available.");
        result.hasWarnings = true;
    }

    result.crashDetected = safeModeOf(environment).wasPreviousCrashDetected();
    return result;
}

void StartupChecker::handleCrashRecovery(Result& result, bool showDialogs)
{
    handleCrashRecovery(result, showDialogs, Environment::system());
}

void StartupChecker::handleCrashRecovery(Result& result, bool showDialogs, const Environment& environment)
{
    auto& safeMode = safeModeOf(environment);
    const int count = safeMode.getConsecutiveCrashCount();
    result.crashDetected = true;

    // From three on the user is told, not asked, and safe mode is entered even without dialogs. A
    // count of 1 or 2 leads to the question below; without dialogs it only sets crashDetected.
    if (count >= 3) {
        safeMode.enterSafeMode();
        result.safeMode = true;
        if (showDialogs)
            MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "CorvantheV2 - Safe Mode",
                                      "CorvantheV2 has crashed multiple times and is now starting in Safe Mode.\n\n"
                                      "Some features are disabled for stability. You can exit Safe Mode\n"
                                      "from the Settings menu once the issue is resolved.");
        return;
    }
    if (!showDialogs || count <= 0)
        return;

    // Safe mode is stored before the question, so a start that dies while it
    // is open still ends in safe mode.
    safeMode.enterSafeMode();
    result.safeMode = true;
    // Answer 0 is taken as "Normal", the last button; another answer leaves safe mode on as
    // stored. The callback holds the manager's address, so the manager must outlive the alert.
    MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon,
                         "CorvantheV2 - Recovery",
                         "CorvantheV2 didn't start correctly last time.\n\n"
                         "Starting in Safe Mode is recommended.\n"
                         "Click 'Safe Mode' to start safely, or 'Normal' to try normal start.",
                         { "Safe Mode", "Normal" } },
                       [manager = &safeMode](int answer) {
                           // "Normal" is kept for the next starts too; the result already given stays.
                           if (answer == 0)
                               manager->leaveSafeMode();
                       });
}

void StartupChecker::handleCriticalErrors(Result& result, bool showDialogs)
{
    handleCriticalErrors(result, showDialogs, Environment::system());
}

void StartupChecker::handleCriticalErrors(Result& result, bool showDialogs, const Environment& environment)
{
    // Set before either way out, so the caller stops building even while the alert is still open.
    result.shouldExit = true;
    if (!showDialogs) {
        // quit only asks the message loop to stop. This function still returns, and the caller has
        // to look at shouldExit.
        juce::JUCEApplicationBase::quit();
        return;
    }

    juce::String message = "CorvantheV2 cannot start due to the following issues:\n\n";
    for (const auto& error : result.criticalErrors)
        message << bullet << error << "\n";
    // One matching entry is enough to add the link and the second button to the whole alert.
    const bool offerDownload = std::any_of(result.criticalErrors.begin(), result.criticalErrors.end(), needsRuntime);
    // Copied into the callback together with openUrl, because the alert is answered after this
    // call returns and the Environment may have been a temporary.
    const auto url = SystemCompatibility::getVCRedistDownloadUrl();
    if (offerDownload)
        message << "\nPlease download and install the Visual C++ Redistributable:\n" << url;

    // The application quits only once the alert is answered: quitting at once
    // would take the alert away before anyone read it.
    MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon, "CorvantheV2 - Cannot Start", message,
                         offerDownload ? juce::StringArray { "Download Fix", "Exit" } : juce::StringArray { "Exit" } },
                       [offerDownload, url, openUrl = environment.openUrl](int answer) {
                           // Answer 1 means "Download Fix" only when that button was offered.
                           // openUrl is tested because calling an empty std::function throws.
                           if (offerDownload && answer == 1 && openUrl)
                               openUrl(url);
                           juce::JUCEApplicationBase::quit();
                       });
}

void StartupChecker::handleWarnings(Result& result, bool showDialogs)
{
    // The list is not tested for being empty, so call this only when hasWarnings is set; otherwise
    // an alert without notes appears.
    if (!showDialogs || CompatibilityDialog::loadDontShowAgainPreference())
        return;
    juce::String message = "Some compatibility notes:\n\n";
    for (const auto& warning : result.warnings)
        message << bullet << warning << "\n";
    message << "\nCorvantheV2 will continue to start normally.";
    MessageBoxes::show({ juce::MessageBoxIconType::InfoIcon, "CorvantheV2 - Compatibility Notes", message,
                         { "Continue", "Don't show again" } },
                       [](int answer) {
                           // Answer 0 is "Don't show again", the last button. Once it is saved,
                           // the preference test at the top ends later calls early.
                           if (answer == 0)
                               CompatibilityDialog::saveDontShowAgainPreference(true);
                       });
}

// From here on the helpers ask the machine and the process-wide manager directly; an Environment
// given to the checks does not reach them.
void StartupChecker::markStartupSuccessful() { SafeModeManager::getInstance().markStartupSuccess(); }

bool StartupChecker::canStartNormally() { return SystemCompatibility::meetsMinimumRequirements(); }

AudioCompatibility::RecommendedSettings StartupChecker::getRecommendedAudioSettings()
{
    return AudioCompatibility::getRecommendedSettings();
}

MidiCompatibility::Capabilities StartupChecker::getMidiCapabilities() { return MidiCompatibility::getCapabilities(); }

bool StartupChecker::isSafeModeActive() { return SafeModeManager::getInstance().isSafeModeActive(); }

SafeModeManager::SafeModeSettings StartupChecker::getSafeModeSettings()
{
    return SafeModeManager::getInstance().getSafeModeSettings();
}

juce::Array<SystemCompatibility::Requirement> StartupChecker::checkSystemRequirements()
{
    return SystemCompatibility::checkAllRequirements();
}

bool StartupChecker::checkAudioAvailability() { return !AudioCompatibility::getAvailableDevices().isEmpty(); }

// Tests the same list as performAllChecks does with the system environment, so false here goes
// with the missing-input warning there.
bool StartupChecker::checkMidiAvailability() { return !MidiCompatibility::getInputDevices().isEmpty(); }
