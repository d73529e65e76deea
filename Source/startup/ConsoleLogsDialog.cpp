/*
 * Gates the process-wide switch in LogManager behind a password the owner sets. The enable button
 * and the return key both lead to validatePassword, while the disable button leads to disableLogs,
 * which asks for no password. Each path stores the switch first, then updates the status label,
 * tells onLogsToggled, and ends with a message box. The panel keeps no copy of the switch, so an
 * owner that wants the label to match it on opening calls updateStatus.
 */
#include "ConsoleLogsDialog.h"

#include "LogManager.h"
#include "common/MessageBoxes.h"

#include <iostream>

ConsoleLogsDialog::ConsoleLogsDialog()
{
    infoLabel.setText("Debug logs are hidden by default.\nEnter password to enable logging.",
                      juce::dontSendNotification);
    infoLabel.setJustificationType(juce::Justification::centred);
    infoLabel.setFont(juce::Font(14.0f));
    addAndMakeVisible(infoLabel);

    passwordLabel.setText("Password:", juce::dontSendNotification);
    passwordLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(passwordLabel);

    passwordEditor.setPasswordCharacter('*');
    passwordEditor.setTextToShowWhenEmpty("Enter password", juce::Colours::grey);
    passwordEditor.setFont(juce::Font(14.0f));
    passwordEditor.onReturnKey = [this] { validatePassword(); };
    addAndMakeVisible(passwordEditor);

    enableButton.onClick = [this] { validatePassword(); };
    addAndMakeVisible(enableButton);
    disableButton.onClick = [this] { disableLogs(); };
    addAndMakeVisible(disableButton);

    statusLabel.setJustificationType(juce::Justification::centred);
    statusLabel.setFont(juce::Font(16.0f, juce::Font::bold));
    addAndMakeVisible(statusLabel);

    // Sizing triggers resized(), which gives the children their first layout.
    setSize(450, 280);
}

void ConsoleLogsDialog::validatePassword()
{
    // Outer spaces in the typed text are ignored, so " abc " matches "abc"; case still counts.
    // With no expected password set, the first test fails and even an empty entry is refused.
    const bool matches = expectedPassword.isNotEmpty() && passwordEditor.getText().trim() == expectedPassword;
    // Cleared only after the comparison has read it, and before either outcome, so the typed
    // password does not stay in the field.
    passwordEditor.clear();
    if (!matches) {
        showStatus("Status: Invalid Password", juce::Colours::red);
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Invalid Password",
                                  "The password you entered is incorrect.\n\nPlease contact the system "
                                  "administrator\nif you need access to debug logs.");
        return;
    }

    // Set before the banner below, since a stream gated by this switch drops what is written while
    // it is off.
    LogManager::getInstance().logsEnabled = true;
    showStatus("Status: ENABLED", juce::Colours::lightgreen);
    if (onLogsToggled)
        onLogsToggled(true);
    std::cout << "\n=== CONSOLE LOGS ENABLED ===" << std::endl;
    if (onRestartRequested) {
        std::cout << "Redémarrage de corvanthe.exe avec console..." << std::endl;
        onRestartRequested();
    }
    // Says only what happened: nothing restarts here and the switch is off again at the next start.
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Console Logs Enabled",
                              "Debug logs are now written to standard output.\n\n"
                              "They stay on until you disable them or quit Corvanthe.");
}

void ConsoleLogsDialog::disableLogs()
{
    LogManager::getInstance().logsEnabled = false;
    showStatus("Status: DISABLED", juce::Colours::lightcoral);
    if (onLogsToggled)
        onLogsToggled(false);
    std::cout << "\n=== CONSOLE LOGS DISABLED ===\n" << std::endl;
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Console Logs Disabled",
                              "Debug logs are now hidden.");
}

// Changes the label alone: the switch is left as it is and onLogsToggled is not called.
void ConsoleLogsDialog::updateStatus(bool enabled)
{
    if (enabled)
        showStatus("Status: ENABLED", juce::Colours::lightgreen);
    else
        showStatus("Status: DISABLED", juce::Colours::lightcoral);
}

void ConsoleLogsDialog::showStatus(const juce::String& text, juce::Colour colour)
{
    statusLabel.setText(text, juce::dontSendNotification);
    statusLabel.setColour(juce::Label::textColourId, colour);
}

void ConsoleLogsDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2c2c2c));
    g.setColour(juce::Colours::grey);
    g.drawRect(getLocalBounds(), 1);
}

void ConsoleLogsDialog::resized()
{
    // The rows are cut from the top in order, so each removal moves those below. At 280 px high,
    // 240 remain inside the margin; the rows and gaps above the status label take 185, leaving 55
    // for its 40.
    auto area = getLocalBounds().reduced(20);
    infoLabel.setBounds(area.removeFromTop(80));
    area.removeFromTop(10);

    auto passwordRow = area.removeFromTop(30);
    passwordLabel.setBounds(passwordRow.removeFromLeft(100));
    passwordRow.removeFromLeft(10);
    passwordEditor.setBounds(passwordRow);
    area.removeFromTop(15);

    // x counts from the panel's edge, not the area's.
    const auto buttonRow = area.removeFromTop(35);
    // 300 is two 140 px buttons and a 20 px gap. At 450 px wide the area is 410, so left is 55 and
    // the second button starts at 215.
    const int left = (area.getWidth() - 300) / 2;
    enableButton.setBounds(left, buttonRow.getY(), 140, buttonRow.getHeight());
    disableButton.setBounds(left + 160, buttonRow.getY(), 140, buttonRow.getHeight());
    area.removeFromTop(15);

    statusLabel.setBounds(area.removeFromTop(40));
}
