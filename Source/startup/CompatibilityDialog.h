// Shows the system requirement checks as a list with a summary, and offers
// what fits the situation: continue, safe mode, reset all settings (after a
// confirmation), exit, the runtime download page, and the details text. The
// launchers give the dialog to a window that owns it; the choice reaches the
// caller through onResult, once, when that window closes.
#pragma once

#include "CompatibilityCheckListModel.h"
#include "CrashReporter.h"
#include "SystemCompatibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CompatibilityDialog final : public juce::Component {
public:
    enum DialogType { SystemCheck = 0, CrashRecovery = 1, SafeModePrompt = 2, CriticalError = 3, Warnings = 4 };
    enum DialogResult { Continue = 0, SafeMode = 1, ResetSettings = 2, Exit = 5 };
    using ResultCallback = std::function<void(DialogResult)>;

    explicit CompatibilityDialog(DialogType type);

    // Called once, with the choice, when the window holding the dialog closes,
    // by a button, its title bar or Escape (then with the result as it stood).
    ResultCallback onResult;
    // Opens a web page; the default is the user's browser.
    std::function<void(const juce::String& url)> openUrl;

    void setupForType(DialogType type);
    // Runs the checks and rebuilds the list and the summary.
    void runChecks();
    // The same from a given list of requirements.
    void showRequirements(const juce::Array<SystemCompatibility::Requirement>& checked);
    void updateButtonStates();
    void setDontShowAgainEnabled(bool enabled) { dontShowAgainToggle.setVisible(enabled); }
    void showDetails();
    void hideDetails();
    juce::String getCrashDetailsText() const;
    juce::String getRequirementsDetailsText() const;
    DialogResult getResult() const { return result; }

    void onContinueClicked();
    void onSafeModeClicked();
    void onResetClicked();
    void onExitClicked();
    void onDownloadClicked();
    void onDetailsClicked();

    // Each launcher runs the checks and opens the dialog in a window of its own.
    static void showModal(DialogType type, ResultCallback onResult = {});
    static void showCrashRecoveryDialog(ResultCallback onResult = {});
    static void showWarningsDialogAsync(ResultCallback onResult);
    // Opens nothing, and answers Continue at once, when every requirement is
    // met, or when none critical is unmet and the user asked not to be shown
    // again. Returns whether a window opened.
    static bool runChecksAndShow(ResultCallback onResult);
    // Gives the dialog to a new window, which owns it from then on, in the
    // line of message boxes: the window, or null while a box before it shows.
    static juce::DialogWindow* launch(std::unique_ptr<CompatibilityDialog> dialog, const juce::String& title,
                                      bool escapeCloses, bool resizable);

    static bool loadDontShowAgainPreference();
    static void saveDontShowAgainPreference(bool dontShow);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Public so a test can read and press them.
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton continueButton { "Continue" };
    juce::TextButton safeModeButton { "Safe Mode" };
    juce::TextButton resetButton { "Reset Settings" };
    juce::TextButton exitButton { "Exit" };
    juce::TextButton detailsButton { "View Details" };
    juce::TextButton downloadButton { "Download Fix" };
    juce::ToggleButton dontShowAgainToggle { "Don't show this again" };
    juce::TextEditor detailsEditor;
    juce::ListBox* getCheckList() const { return checkList.get(); }

private:
    // Hides the window and ends its modal state; it is deleted on a later turn of the loop.
    void closeWindow();

    DialogType dialogType;
    juce::Array<SystemCompatibility::Requirement> requirements;
    CrashReporter::CrashInfo crashInfo;
    bool dontShowAgain = false;
    DialogResult result = Continue;
    // The list goes before its model.
    std::unique_ptr<CompatibilityCheckListModel> checkListModel;
    std::unique_ptr<juce::ListBox> checkList;
    bool detailsVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompatibilityDialog)
};
