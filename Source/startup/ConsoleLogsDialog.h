// A small panel that turns the console-log switch on after the right password
// and off again. The owner supplies the password; there is no built-in one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ConsoleLogsDialog final : public juce::Component {
public:
    ConsoleLogsDialog();

    std::function<void(bool enabled)> onLogsToggled;
    std::function<void()> onRestartRequested;

    // An empty password matches nothing.
    void setExpectedPassword(const juce::String& password) { expectedPassword = password; }
    void validatePassword();
    void disableLogs();
    void updateStatus(bool enabled);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Public so a test can type and read them.
    juce::Label infoLabel;
    juce::Label passwordLabel;
    juce::TextEditor passwordEditor;
    juce::TextButton enableButton { "Enable Logs" };
    juce::TextButton disableButton { "Disable Logs" };
    juce::Label statusLabel;

private:
    void showStatus(const juce::String& text, juce::Colour colour);

    juce::String expectedPassword;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsoleLogsDialog)
};
