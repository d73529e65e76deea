/*
 * Shows the results of the system checks, or the last crash, and reports the user's choice through
 * a callback. The static functions build a dialog, run its checks and pass it to launch(), which
 * queues it with MessageBoxes and opens it when its turn comes. The type sets up texts and buttons
 * once, in the constructor; showRequirements() then fills the list and adjusts the buttons to what
 * was found. Each closing button stores its result before it closes the window, because the
 * window's end handler reads that value and hands it to onResult.
 */
#include "CompatibilityDialog.h"

#include "common/CheckedNumbers.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "SafeModeManager.h"

namespace {

// Shared by loading and saving, so both use the same file.
juce::File preferenceFile() { return SafeModeManager::getConfigDirectory().getChildFile("compat_prefs.xml"); }

void styleButton(juce::TextButton& button, juce::uint32 colour)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
}

} // namespace

CompatibilityDialog::CompatibilityDialog(DialogType type)
    : openUrl([](const juce::String& url) { juce::URL(url).launchInDefaultBrowser(); }), dialogType(type)
{
    // Calls resized() at once, while checkList is still null; the test there covers this first
    // layout.
    setSize(600, 500);

    titleLabel.setFont(juce::Font(24.0f, juce::Font::bold));
    titleLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);
    messageLabel.setFont(juce::Font(14.0f));
    messageLabel.setColour(juce::Label::textColourId, juce::Colours::lightgrey);
    messageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(messageLabel);

    styleButton(safeModeButton, 0xffcc8800);
    styleButton(resetButton, 0xff884400);
    styleButton(exitButton, 0xff880000);
    styleButton(downloadButton, 0xff0066cc);
    continueButton.onClick = [this] { onContinueClicked(); };
    safeModeButton.onClick = [this] { onSafeModeClicked(); };
    resetButton.onClick = [this] { onResetClicked(); };
    exitButton.onClick = [this] { onExitClicked(); };
    detailsButton.onClick = [this] { onDetailsClicked(); };
    downloadButton.onClick = [this] { onDownloadClicked(); };
    for (auto* button : { &continueButton, &safeModeButton, &resetButton, &exitButton, &detailsButton })
        addAndMakeVisible(button);
    // Added hidden, unlike the other buttons. It appears only when setupForType() or
    // updateButtonStates() asks for it.
    addChildComponent(downloadButton);

    dontShowAgainToggle.setColour(juce::ToggleButton::textColourId, juce::Colours::lightgrey);
    addAndMakeVisible(dontShowAgainToggle);

    detailsEditor.setMultiLine(true, true);
    detailsEditor.setReadOnly(true);
    detailsEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff1a1a20));
    detailsEditor.setColour(juce::TextEditor::textColourId, juce::Colours::lightgrey);
    detailsEditor.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    addChildComponent(detailsEditor);

    setupForType(dialogType);
}

// Starts from the constructor's state and mostly hides what a type has no use for. It does not
// bring back what another type hid, so it is meant to run once per dialog. The message stays only
// until updateButtonStates() writes a new one.
void CompatibilityDialog::setupForType(DialogType type)
{
    auto texts = [this](const char* title, const char* message) {
        titleLabel.setText(title, juce::dontSendNotification);
        messageLabel.setText(message, juce::dontSendNotification);
    };
    switch (type) {
    case SystemCheck:
        texts("Corvanthe - System Check", "Checking system compatibility...");
        safeModeButton.setVisible(false);
        resetButton.setVisible(false);
        break;
    case CrashRecovery:
        texts("Corvanthe - Recovery", "Corvanthe didn't start correctly last time.");
        dontShowAgainToggle.setVisible(false);
        // Loaded for this type alone. showDetails() tests for the same type before it prints
        // crashInfo.
        crashInfo = CrashReporter::getInstance().getLastCrashInfo();
        break;
    case SafeModePrompt:
        texts("Corvanthe - Safe Mode", "Would you like to start in Safe Mode?");
        continueButton.setButtonText("Normal Start");
        resetButton.setVisible(false);
        break;
    case CriticalError:
        texts("Corvanthe - Critical Error", "Cannot start due to missing requirements.");
        continueButton.setVisible(false);
        safeModeButton.setVisible(false);
        dontShowAgainToggle.setVisible(false);
        downloadButton.setVisible(true);
        break;
    case Warnings:
        texts("Corvanthe - Compatibility Notes", "Some issues were detected but won't prevent startup.");
        safeModeButton.setVisible(false);
        resetButton.setVisible(false);
        exitButton.setVisible(false);
        break;
    }
}

void CompatibilityDialog::runChecks() { showRequirements(SystemCompatibility::checkAllRequirements()); }

// Can be called again with new results: the list and its model are rebuilt each time.
void CompatibilityDialog::showRequirements(const juce::Array<SystemCompatibility::Requirement>& checked)
{
    // The model keeps a reference to this member, so it must be given the member and not the
    // parameter, which may be gone once this function returns.
    requirements = checked;
    // The list box holds a bare pointer to its model, so the old list must go before the model is
    // replaced.
    checkList.reset();
    checkListModel = std::make_unique<CompatibilityCheckListModel>(requirements);
    checkList = std::make_unique<juce::ListBox>("Requirements", checkListModel.get());
    checkList->setRowHeight(50);
    checkList->setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff1a1a20));
    addAndMakeVisible(*checkList);
    updateButtonStates();
    // The new list has no bounds yet, and the dialog's size has not changed, so the layout must be
    // run by hand.
    resized();
}

// Derives buttons and message from the unmet requirements. One critical entry disables Continue
// and decides the message, however many warnings there are; warnings alone leave Continue enabled.
void CompatibilityDialog::updateButtonStates()
{
    bool critical = false, warning = false, download = false;
    for (const auto& r : requirements) {
        if (r.met)
            continue;
        if (r.critical)
            critical = true;
        else
            warning = true;
        // Compares display names, so renaming either requirement in SystemCompatibility would keep
        // the download button hidden.
        download = download || r.name == "Visual C++ Runtime" || r.name == "System Libraries";
    }
    continueButton.setEnabled(!critical);
    downloadButton.setVisible(download);

    const juce::String count(requirements.size());
    if (critical) {
        messageLabel.setText("Critical issues detected - please resolve before continuing.", juce::dontSendNotification);
        messageLabel.setColour(juce::Label::textColourId, juce::Colours::indianred);
    } else if (warning) {
        messageLabel.setText(count + " checks completed - some warnings.", juce::dontSendNotification);
        messageLabel.setColour(juce::Label::textColourId, juce::Colours::khaki);
    } else {
        messageLabel.setText(count + " checks passed - all good!", juce::dontSendNotification);
        messageLabel.setColour(juce::Label::textColourId, juce::Colours::limegreen);
    }
}

void CompatibilityDialog::showDetails()
{
    detailsVisible = true;
    // The text is built anew on each opening. The final false keeps the editor from sending a
    // change message.
    detailsEditor.setText(dialogType == CrashRecovery ? getCrashDetailsText() : getRequirementsDetailsText(), false);
    detailsEditor.setVisible(true);
    detailsButton.setButtonText("Hide Details");
    // The editor takes its space from the list, so both need new bounds.
    resized();
}

void CompatibilityDialog::hideDetails()
{
    detailsVisible = false;
    detailsEditor.setVisible(false);
    detailsButton.setButtonText("View Details");
    resized();
}

juce::String CompatibilityDialog::getCrashDetailsText() const
{
    // Neighbouring literals are merged first, so each + has a juce::String on one side. The last
    // flag of toString() selects the 12-hour clock.
    return "=== CRASH REPORT ===\n\n"
           "Time: " + crashInfo.timestamp.toString(true, true, true, false) + "\n"
           "Exception: " + crashInfo.exceptionType + "\n"
           "Message: " + crashInfo.exceptionMessage + "\n\n"
           "=== AUDIO STATE ===\n"
           "Device: " + crashInfo.audioDevice + "\n"
           "API: " + crashInfo.audioAPI + "\n"
           "Buffer: " + juce::String(crashInfo.bufferSize) + "\n"
           "Sample Rate: " + juce::String(crashInfo.sampleRate) + "\n\n"
           "=== STACK TRACE ===\n" + crashInfo.stackTrace;
}

juce::String CompatibilityDialog::getRequirementsDetailsText() const
{
    // Queried at the moment the details are shown, while the requirements below come from the last
    // check.
    const auto info = SystemCompatibility::getSystemInfo();
    auto text = "=== SYSTEM COMPATIBILITY DETAILS ===\n\n"
                "Windows: " + info.windowsVersion + " (Build " + info.windowsBuild + ")\n"
                "Architecture: " + (info.is64Bit ? "64-bit" : "32-bit") + "\n"
                "RAM: " + juce::String(info.totalMemoryBytes >> 20) + " MB\n"
                "VC++ Runtime: " + info.vcRedistVersion + "\n\n"
                "=== REQUIREMENTS ===\n\n";
    for (const auto& r : requirements) {
        text << (r.met ? "[OK] " : "[FAIL] ") << r.name << "\n     " << r.detail << "\n";
        // A fix is printed only for a failed requirement that has one.
        if (!r.met && r.fix.isNotEmpty())
            text << "     -> " << r.fix << "\n";
        text << "\n";
    }
    return text;
}

// Does nothing when the dialog sits in no DialogWindow, so the button handlers also work on a bare
// component and then just set the result.
void CompatibilityDialog::closeWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        Windows::close(*window);
}

void CompatibilityDialog::onContinueClicked()
{
    dontShowAgain = dontShowAgainToggle.getToggleState();
    // Only a ticked box is written. Leaving it unticked does not clear a preference stored
    // earlier.
    if (dontShowAgain)
        saveDontShowAgainPreference(true);
    result = Continue;
    closeWindow();
}

void CompatibilityDialog::onSafeModeClicked()
{
    // Done before closing, so safe mode has been entered by the time onResult reports the choice.
    SafeModeManager::getInstance().enterSafeMode();
    result = SafeMode;
    closeWindow();
}

// Only asks the question and returns; the reset happens in the callback. Answer 1 confirms, and
// any other answer leaves settings and dialog as they are.
void CompatibilityDialog::onResetClicked()
{
    MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon,
                         "Reset All Settings",
                         "This will delete all your settings, presets, and MIDI mappings.\n\n"
                         "Are you sure you want to continue?",
                         { "Reset Everything", "Cancel" },
                         true },
                       [dialog = SafePointer<CompatibilityDialog>(this)](int answer) {
                           // Confirmed in a dialog that was closed meanwhile: the user no longer sees what
                           // they agreed to, so nothing is reset.
                           if (dialog == nullptr || answer != 1)
                               return;
                           SafeModeManager::getInstance().resetAllSettings();
                           dialog->result = ResetSettings;
                           dialog->closeWindow();
                       });
}

void CompatibilityDialog::onExitClicked()
{
    result = Exit;
    closeWindow();
    // Uses no member of the dialog, so it does not matter whether closing has already deleted it.
    // The instance is null when no JUCE application object exists.
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

// Leaves the dialog open and its result unchanged. openUrl starts as the browser launcher and can
// be replaced; an empty function is skipped.
void CompatibilityDialog::onDownloadClicked()
{
    if (openUrl)
        openUrl(SystemCompatibility::getVCRedistDownloadUrl());
}

void CompatibilityDialog::onDetailsClicked()
{
    if (detailsVisible)
        hideDetails();
    else
        showDetails();
}

// Takes ownership of the dialog and returns its window if it could open at once, otherwise null.
// Callers should set onResult and run the checks beforehand, since the window may appear during
// this call.
juce::DialogWindow* CompatibilityDialog::launch(std::unique_ptr<CompatibilityDialog> dialog, const juce::String& title,
                                                bool escapeCloses, bool resizable)
{
    // Null while the dialog waits for its turn.
    auto opened = std::make_shared<juce::DialogWindow*>(nullptr);
    // Shared: the line's function must be copyable, and it opens the window once.
    auto owned = std::make_shared<std::unique_ptr<CompatibilityDialog>>(std::move(dialog));
    MessageBoxes::showWindow([owned, title, escapeCloses, resizable, opened](MessageBoxes::Closed closed) {
        // Taken before release() below empties the owner. The end handler uses it to notice a
        // dialog that no longer exists.
        const SafePointer<CompatibilityDialog> shown(owned->get());
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = title;
        options.dialogBackgroundColour = juce::Colour(0xff202030);
        // From here the window owns the dialog. Until then the shared holder does, and would
        // delete it if the function were dropped without running.
        options.content.setOwned(owned->release());
        options.componentToCentreAround = MessageBoxes::getMainWindow();
        options.escapeKeyTriggersCloseButton = escapeCloses;
        options.useNativeTitleBar = true;
        options.resizable = resizable;
        auto* window = options.create();
        // The end runs once the window has left its modal state, however it
        // was closed, and before the window and the dialog are deleted.
        Windows::open(*window, Windows::Options()
                                   .modal([shown, closed](int) {
                                       if (shown != nullptr && shown->onResult) {
                                           // A copy, so the function stays alive while it runs
                                           // even if it replaces onResult or destroys the dialog.
                                           const auto report = shown->onResult;
                                           report(shown->result);
                                       }
                                       // Outside the test above, so MessageBoxes learns that the
                                       // window has ended even without a dialog or a callback.
                                       closed();
                                   })
                                   .deletedAtItsEnd());
        *opened = window;
    });
    // Still null if showWindow() has only queued the function.
    return *opened;
}

void CompatibilityDialog::showModal(DialogType type, ResultCallback onResult)
{
    auto dialog = std::make_unique<CompatibilityDialog>(type);
    dialog->onResult = std::move(onResult);
    dialog->runChecks();
    launch(std::move(dialog), "Corvanthe", false, false);
}

void CompatibilityDialog::showCrashRecoveryDialog(ResultCallback onResult) { showModal(CrashRecovery, std::move(onResult)); }

// Unlike showModal(), this lets Escape close the window and allows resizing.
void CompatibilityDialog::showWarningsDialogAsync(ResultCallback onResult)
{
    auto dialog = std::make_unique<CompatibilityDialog>(Warnings);
    dialog->onResult = std::move(onResult);
    dialog->runChecks();
    launch(std::move(dialog), "Corvanthe - Compatibility", true, true);
}

// Returns true if a dialog was launched and false if none was needed. In the second case onResult
// has already been called with Continue before this returns, so callers must be ready for either
// order.
bool CompatibilityDialog::runChecksAndShow(ResultCallback onResult)
{
    auto dialog = std::make_unique<CompatibilityDialog>(SystemCheck);
    dialog->runChecks();
    bool critical = false, unmet = false;
    for (const auto& r : dialog->requirements)
        if (!r.met) {
            unmet = true;
            critical = critical || r.critical;
        }
    // The stored preference silences warnings only. One unmet non-critical entry with the
    // preference set skips the dialog; one critical entry shows it regardless. Since && stops
    // early, the file is not read when everything is met or something critical failed.
    if (!unmet || (!critical && loadDontShowAgainPreference())) {
        if (onResult)
            onResult(Continue);
        return false;
    }
    // Moved only here, because the early return above still needs the callback.
    dialog->onResult = std::move(onResult);
    launch(std::move(dialog), "Corvanthe - System Check", false, false);
    return true;
}

// A file that yields no XML counts as "show the dialog", so a lost preference brings the warnings
// back.
bool CompatibilityDialog::loadDontShowAgainPreference()
{
    FileStore::ReadStatus status;
    const auto xml = FileStore::readXml(preferenceFile(), FileStore::settingsCap, status);
    return xml != nullptr && CheckedNumbers::readFlagAttribute(*xml, "dontShowAgain", false);
}

void CompatibilityDialog::saveDontShowAgainPreference(bool dontShow)
{
    juce::XmlElement xml("CompatPrefs");
    xml.setAttribute("dontShowAgain", dontShow ? 1 : 0);
    FileStore::writeXml(preferenceFile(), xml);
}

void CompatibilityDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202030));
    g.setColour(juce::Colour(0xff151520));
    // The strip is cut from a temporary copy of the bounds, so the border below still goes round
    // the whole dialog.
    g.fillRect(getLocalBounds().removeFromTop(80));
    g.setColour(juce::Colour(0xff404050));
    g.drawRect(getLocalBounds(), 1);
}

// Cuts strips off the top and bottom and gives the list what remains. At 600 x 500 that is 270
// high, or 110 with the details open, which is five or two full rows of 50.
void CompatibilityDialog::resized()
{
    auto area = getLocalBounds().reduced(20);
    titleLabel.setBounds(area.removeFromTop(40));
    messageLabel.setBounds(area.removeFromTop(25));
    area.removeFromTop(10);

    // Hidden buttons keep their places, so the others do not move between types. The four on the
    // left take 450 of the 560 pixels, which leaves a gap of 10 before Continue.
    auto buttons = area.removeFromBottom(40);
    exitButton.setBounds(buttons.removeFromLeft(100));
    buttons.removeFromLeft(10);
    resetButton.setBounds(buttons.removeFromLeft(100));
    buttons.removeFromLeft(10);
    safeModeButton.setBounds(buttons.removeFromLeft(100));
    buttons.removeFromLeft(10);
    downloadButton.setBounds(buttons.removeFromLeft(120));
    continueButton.setBounds(buttons.removeFromRight(100));

    area.removeFromBottom(10);
    dontShowAgainToggle.setBounds(area.removeFromBottom(25));
    area.removeFromBottom(5);
    detailsButton.setBounds(area.removeFromBottom(25).removeFromLeft(120));
    area.removeFromBottom(10);

    if (detailsVisible) {
        detailsEditor.setBounds(area.removeFromBottom(150));
        area.removeFromBottom(10);
    }
    // Null until showRequirements() has run.
    if (checkList != nullptr)
        checkList->setBounds(area);
}
