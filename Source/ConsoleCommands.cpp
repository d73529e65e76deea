// The console's menus, keys and the windows they open, with the rotary
// speaker and the language those windows edit.
#include "ConsoleSnapshot.h"
#include "CorvantheUIComponent.h"
#include "HelpWindow.h"
#include "common/FileOpener.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "dialogs/AmpSimLauncher.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "dialogs/ConfigFileDialog.h"
#include "dialogs/ExpressionRangeLauncher.h"
#include "dialogs/ExpressionToEQLauncher.h"
#include "dialogs/LanguageManager.h"
#include "dialogs/LeslieController.h"
#include "dialogs/LeslieSettingsLauncher.h"
#include "midi/ConsoleMidiHandlers.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiRecorder.h"
#include "midi/RecordPage.h"
#include "midi/RecordWindow.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace {
// The ids tie getMenuForIndex to menuItemSelected, so an id changed or added here has to match in
// both. They start at 1 because JUCE reports 0 when a menu closes without a choice.
enum MenuCommand {
    audioMidiCommand = 1,
    controlsCommand = 6,
    loadConfigCommand = 7,  // in no menu: the snapshot commands are for the console's owners
    recorderCommand = 8,
    saveConfigCommand = 10,
    leslieCommand = 11,
    ampCommand = 12,
    manualCommand = 14,
    aboutCommand = 15,
    helpCommand = 16,
    qrCodeCommand = 17,
};
} // namespace

// The order is the index getMenuForIndex switches on: 0 is Options, 3 is Help. A name moved here
// without its case would open another menu's items.
juce::StringArray CorvantheUIComponent::getMenuBarNames() { return { "Options", "Record", "Advanced", "Help" }; }

// Builds the menu afresh at each call from the index alone; the name is ignored, and an index
// outside 0 to 3 gives an empty menu.
juce::PopupMenu CorvantheUIComponent::getMenuForIndex(int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    switch (topLevelMenuIndex) {
    case 0:
        menu.addItem(audioMidiCommand, "Audio/MIDI...");
        menu.addSeparator();
        menu.addItem(controlsCommand, "MIDI Controls...");
        menu.addSeparator();
        menu.addItem(qrCodeCommand, "Show QR Code (Android Controller)...");
        break;
    case 1:
        menu.addItem(recorderCommand, "Open Recorder...");
        break;
    case 2:
        menu.addItem(leslieCommand, "Leslie Settings...");
        menu.addSeparator();
        menu.addItem(ampCommand, "Amp & Cabinet...");
        break;
    case 3:
        menu.addItem(helpCommand, "Aide CorvantheV2 (F1)");
        menu.addSeparator();
        menu.addItem(manualCommand, "User Manual...");
        menu.addSeparator();
        menu.addItem(aboutCommand, "About CorvantheV2...");
        break;
    default:
        break;
    }
    return menu;
}

void CorvantheUIComponent::menuItemSelected(int menuItemID, int)
{
    // A bare X server leaves the closed menu's picture on the console, and a
    // window the command opens would show in front of it until the console
    // next repaints.
    repaint();
    // An id without a case, 0 included, does nothing beyond the repaint above.
    switch (menuItemID) {
    case audioMidiCommand: showAudioMidiSettings(); break;
    case controlsCommand: showControlsPage(); break;
    case loadConfigCommand: showLoadConfigDialog(); break;
    case recorderCommand: showRecordPage(); break;
    case saveConfigCommand: showSaveConfigDialog(); break;
    case leslieCommand: showLeslieSettings(); break;
    case ampCommand: showAmpSimDialog(); break;
    case manualCommand: showHelpManual(); break;
    case aboutCommand: showAboutDialog(); break;
    case helpCommand: showHelpWindow(); break;
    case qrCodeCommand: showQRCodeDialog(); break;
    default: break;
    }
}

// True marks the key as used; false lets JUCE offer it to the parent component.
bool CorvantheUIComponent::keyPressed(const juce::KeyPress& key)
{
    // The key code alone: modifiers change nothing.
    if (key.getKeyCode() == juce::KeyPress::F1Key) {
        showHelpWindow();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::spaceKey) {
        toggleRotarySpeed();
        return true;
    }
    return false;
}

// Must run after settingsManager exists and after buildMidi: audioMidiSettings is made only if
// midiInputManager is already there. Without an engine ampSim, configFileDialog and
// audioMidiSettings stay null, which is why their show methods ask warnWithoutEngine first.
void CorvantheUIComponent::buildWindows()
{
    leslieController = std::make_unique<LeslieController>();
    languageManager = std::make_unique<LanguageManager>();
    const auto language = LanguageManager::loadLanguagePreference();
    // An empty preference, as when none was stored, falls back to English.
    languageManager->loadLanguage(language.isEmpty() ? "en" : language);
    // The texts are set from a later message, once the code running now has returned. The safe
    // pointer covers a console deleted before that message arrives.
    juce::MessageManager::callAsync([safe = safeThis] {
        if (safe != nullptr)
            safe->updateUITexts();
    });
    leslieController->setAudioEngine(audioEngine);
    leslieSettings = std::make_unique<LeslieSettingsLauncher>(*leslieController, *languageManager, scheduler);
    // These two take the engine by reference, so they can exist only with one.
    if (audioEngine != nullptr) {
        ampSim = std::make_unique<AmpSimLauncher>(*audioEngine, *languageManager);
        configFileDialog = std::make_unique<ConfigFileDialog>(*audioEngine, *settingsManager, *languageManager);
        // A restart sends the controls to the engine again in timed steps; a failure only
        // refreshes the sound state.
        configFileDialog->onAudioRestarted = [this] { onAudioRestarted(); };
        configFileDialog->onAudioFailed = [this] { showSoundState(); };
    }
    expressionRange = std::make_unique<ExpressionRangeLauncher>(*languageManager, settingsManager.get());
    // The members are the console's working copy of the range: showExpressionRangeDialog passes
    // them back in when the dialog next opens, and showExpressionToEQDialog uses the upper one.
    expressionRange->onSaved = [this](int min, int max) {
        expressionMin = min;
        expressionMax = max;
    };
    expressionToEQ = std::make_unique<ExpressionToEQLauncher>(*languageManager);
    // The MIDI handlers fetch this member through getExpressionEqLink at the time of use, so a new
    // link counts without wiring them again.
    expressionToEQ->onSaved = [this](const ExpressionEqLink& link) { expressionEqLink = link; };
    // buildMidi makes the input manager only when there is an engine, so this one test also covers
    // the dereference of audioEngine below.
    if (midiInputManager != nullptr) {
        audioMidiSettings = std::make_unique<AudioMidiSettingsLauncher>(*settingsManager, *audioEngine, *midiInputManager,
                                                                         *languageManager);
        audioMidiSettings->onAudioRestarted = [this] { onAudioRestarted(); };
        audioMidiSettings->onAudioFailed = [this] { showSoundState(); };
    }
}

// Returns true when the engine is missing and the user has been told, so a caller leaves at once
// on true. Callers rely on it before they dereference the engine or a window made only with one.
bool CorvantheUIComponent::warnWithoutEngine() const
{
    if (audioEngine != nullptr)
        return false;
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Error", "Audio engine not available.");
    return true;
}

// A help window already open is raised instead of a second one being made; only when there is none
// does the call open a new one.
void CorvantheUIComponent::showHelpWindow()
{
    if (!helpWindow.bringToFrontOrClear())
        helpWindow.open(std::make_unique<HelpWindow>(), Windows::Options().closedByEscape());
}

// Looks beside the application, not in the working directory: for a program at
// /opt/organ/corvanthe the page is /opt/organ/resources/help.html. The file is not checked here;
// openHelpPage does that.
juce::File CorvantheUIComponent::getHelpPage()
{
    return juce::File::getSpecialLocation(juce::File::currentApplicationFile)
        .getParentDirectory()
        .getChildFile("resources")
        .getChildFile("help.html");
}

// Two failures get separate messages: a page that is not there, and a page that is there but that
// the system could not open.
void CorvantheUIComponent::openHelpPage(const juce::File& page, Scheduler& scheduler)
{
    if (page.existsAsFile()) {
        // The path is copied into the callback because page is only a reference and need not live
        // until a failure is reported.
        FileOpener::open(page, [path = page.getFullPathName()](const juce::String& reason) {
            MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Help Page Not Opened",
                                      "The help page could not be opened:\n" + path + "\n\n" + reason);
        }, scheduler);
        return;
    }
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Help File Not Found",
                              "The help file could not be found at:\n" + page.getFullPathName()
                                  + "\n\nPlease ensure the resources folder is in the same directory as the application.");
}

void CorvantheUIComponent::showHelpManual() { openHelpPage(getHelpPage(), scheduler); }

void CorvantheUIComponent::showAboutDialog()
{
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "About Corvanthe",
                              "Corvanthe 2.0.0\n"
                              "A virtual tonewheel organ: two manuals and a pedal board, drawbars, percussion, "
                              "vibrato and chorus, overdrive, reverb and a rotary speaker.\n\n"
                              "Copyright (C) 2026 the Corvanthe developers.\n"
                              "Free software under the GNU General Public License, version 3 or later.");
}

// Without an engine audioMidiSettings is null, so the warning has to come before the call.
void CorvantheUIComponent::showAudioMidiSettings()
{
    if (warnWithoutEngine())
        return;
    audioMidiSettings->show();
}

// ampSim is null without an engine; the guard must stay first.
void CorvantheUIComponent::showAmpSimDialog()
{
    if (warnWithoutEngine())
        return;
    ampSim->show();
}

// Guarded like the two above, since configFileDialog too is made only with an engine.
void CorvantheUIComponent::showEngineConfigDialog()
{
    if (warnWithoutEngine())
        return;
    configFileDialog->show();
}

// The range is handed over at each call, so the dialog starts from the last saved bounds.
void CorvantheUIComponent::showExpressionRangeDialog() { expressionRange->show(expressionMin, expressionMax); }

// Only the upper bound of the expression range goes along with the link.
void CorvantheUIComponent::showExpressionToEQDialog() { expressionToEQ->show(expressionEqLink, expressionMax); }

void CorvantheUIComponent::showControlsPage() { midiLearnController->showControlsPage(); }

// The order of the two tests matters: an open recorder window is raised without a warning, and the
// engine is asked about only when a new page has to be built from it.
void CorvantheUIComponent::showRecordPage()
{
    if (recordWindow.bringToFrontOrClear() || warnWithoutEngine())
        return;
    auto page = std::make_unique<RecordPage>(*midiRecorder, *audioEngine, scheduler);
    // Played-back values take two ways: a recorded control goes through updateUIFromRecording,
    // while a value that came from a learned mapping goes through updateUIFromMidi, as a live one
    // would.
    page->onControl = [this](const juce::String& id, float value) { midiHandlers->updateUIFromRecording(id, value); };
    page->onLearnedValue = [this](const juce::String& id, float value) { midiHandlers->updateUIFromMidi(id, value); };
    // The channel counts from 0 here, unlike the 1 to 16 of a JUCE MIDI message.
    page->onNote = [this](int channel0, int note, int velocity) {
        midiHandlers->updateKeyboardFromMidi(channel0, note, velocity);
    };
    // The message is looked up in the present mapping at playback; one that no mapping knows moves
    // nothing.
    page->onReceivedMessage = [this](const juce::MidiMessage& m) {
        // Recorded as it arrived: it moves what it moved then, as long as
        // the mapping stays.
        if (midiInputManager != nullptr)
            if (const auto learned = midiInputManager->learnedValueOf(m))
                midiHandlers->updateUIFromMidi(learned->elementId, learned->value);
    };
    // Clears the note holders as well as the three drawn keyboards, so no key stays lit from the
    // recording.
    page->onAllNotesReleased = [this] { releaseDrawnKeys(); };
    // The page passes to the window here, so its callbacks have to be set before this line.
    recordWindow.open(std::make_unique<RecordWindow>(std::move(page)));
}

void CorvantheUIComponent::showLeslieSettings() { leslieSettings->show(); }

// Picks the wording from both flags: saving chooses the action, ok the icon and the outcome. The
// text gives the file's name without its folder.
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

// The name may change after the chooser has closed, when the extension is put on. If the changed
// name belongs to an existing file, the user is asked about that file; otherwise the snapshot is
// written at once.
void CorvantheUIComponent::saveConfigurationChosen(const juce::File& chosen)
{
    const auto target = ConsoleSnapshot::withExtension(chosen);
    if (target != chosen && target.exists()) {
        // The user chose another name; replacing this file needs their word.
        MessageBoxes::show({ juce::MessageBoxIconType::QuestionIcon, "Replace File?",
                             target.getFileName() + " already exists. Replace it?", { "Replace", "Cancel" } },
                           [safe = safeThis, target](int result) {
                               // Result 1 is the first button, Replace. With another answer, or
                               // with the console gone, nothing is written and no result is shown.
                               if (safe != nullptr && result == 1)
                                   safe->showSnapshotResult(ConsoleSnapshot::save(target, safe->getWidgets()), true, target);
                           });
        return;
    }
    showSnapshotResult(ConsoleSnapshot::save(target, *widgets), true, target);
}

// A chosen name that is not an existing file is passed over without a message. The engine pointer
// is handed on as it is and can be null.
void CorvantheUIComponent::loadConfigurationChosen(const juce::File& chosen)
{
    if (chosen.existsAsFile())
        showSnapshotResult(ConsoleSnapshot::load(chosen, *widgets, audioEngine), false, chosen);
}

// Shared by loading and saving: mode picks the kind of dialog and chosen is the method that
// receives the file.
void CorvantheUIComponent::chooseSnapshotFile(const juce::String& title, int mode,
                                              void (CorvantheUIComponent::*chosen)(const juce::File&))
{
    // Kept in a member because JUCE's chooser must outlive its asynchronous dialog; a local one
    // would be gone when this method returns. A new call replaces the previous chooser.
    snapshotChooser = std::make_unique<juce::FileChooser>(
        title, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.cvn");
    Windows::launch(*snapshotChooser, mode | juce::FileBrowserComponent::canSelectFiles,
                    [safe = safeThis, chosen](const juce::FileChooser& chooser) {
                        // JUCE gives an empty File when the dialog is cancelled, so the chosen
                        // method runs only for a real choice and a living console.
                        if (safe != nullptr && chooser.getResult() != juce::File())
                            (safe.getComponent()->*chosen)(chooser.getResult());
                    });
}

// The chosen file goes on to loadConfigurationChosen, which reports how the load went.
void CorvantheUIComponent::showLoadConfigDialog()
{
    chooseSnapshotFile("Select Corvanthe Configuration File", juce::FileBrowserComponent::openMode,
                       &CorvantheUIComponent::loadConfigurationChosen);
}

// The chosen name goes on to saveConfigurationChosen, which settles the extension before it
// writes.
void CorvantheUIComponent::showSaveConfigDialog()
{
    chooseSnapshotFile("Save Corvanthe Configuration", juce::FileBrowserComponent::saveMode,
                       &CorvantheUIComponent::saveConfigurationChosen);
}
