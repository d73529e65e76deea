// What the settings and effect dialog tests share: a running engine on the
// test's ALSA file device (whose temporary HOME holds settings.xml), a
// language manager on a temporary program folder, and settings.xml written
// and read back as text.
#pragma once

#include "dialogs/LanguageManager.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "engine_host/engine_instance.h"

#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "SettingsManager.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.initialize(48000, 256, {})); }
    void TearDown() override { pumpMessages(); }

    static juce::File settingsFile() { return SettingsManager::getSettingsFile(); }
    static void writeSettings(const juce::String& xml)
    {
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(settingsFile().replaceWithText(xml, false, false, "\n"));
    }
    static juce::String readSettings() { return settingsFile().loadFileAsString(); }
    // Saves fail: the settings folder's place holds a file.
    static void makeSettingsUnwritable()
    {
        const auto folder = settingsFile().getParentDirectory();
        ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(folder.replaceWithText("not a folder"));
    }
    static void makeDefaultOutputUnavailable(const TestAudioDevice& device)
    {
        device.home().tree().write(".asoundrc", "pcm.!default {\n    type hw\n    card 9\n}\n");
    }

    TestAudioDevice device;  // first: it sets HOME and ALSA's configuration
    CorvantheAudioEngine engine;
    TempDir programFolder;
    LanguageManager language { { juce::File(programFolder.path()), juce::File(programFolder.path()) } };
    SettingsManager settings;
    RecordedBoxes boxes;
};

// A click as the user makes it, handled now (triggerClick only posts one).
inline void click(juce::Button& button)
{
    ASSERT_TRUE(button.isEnabled());
    button.onClick();
}

inline juce::Button* findButton(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// The component a real click at the child's centre would reach.
inline bool isClickable(juce::Component& parent, juce::Component& child)
{
    const auto centre = child.getBounds().getCentre();
    return child.getWidth() > 0 && child.getHeight() > 0 && parent.getLocalBounds().contains(child.getBounds())
           && parent.getComponentAt(centre) == &child;
}
