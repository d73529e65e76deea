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
#include "TempFiles.h"
#include "TestAudioDevice.h"
#include "TestPaths.h"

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

// The texts a window shows in its labels, buttons and choices, its children's
// too; a choice named in skip (one listing devices, say) is left out.
inline void collectShownTexts(juce::Component& component, juce::StringArray& texts, const juce::Component* skip = nullptr)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        texts.add(label->getText());
    else if (auto* button = dynamic_cast<juce::Button*>(&component))
        texts.add(button->getButtonText());
    else if (auto* choice = dynamic_cast<juce::ComboBox*>(&component); choice != nullptr && choice != skip)
        for (int i = 0; i < choice->getNumItems(); ++i)
            texts.add(choice->getItemText(i));
    if (dynamic_cast<juce::ComboBox*>(&component) != nullptr)
        return;  // its own label repeats the chosen item
    for (auto* child : component.getChildren())
        collectShownTexts(*child, texts, skip);
}

// Our language files in a program folder of the test's own.
class ShippedLanguages {
public:
    ShippedLanguages()
    {
        const juce::File installed(program.file("languages"));
        EXPECT_TRUE(installed.createDirectory().wasOk());
        for (const char* name : { "fr.xml", "en.xml" })
            EXPECT_TRUE(shippedLanguagesFolder().getChildFile(name).copyFileTo(installed.getChildFile(name)));
    }
    LanguageManager::Places places() const { return { juce::File(program.path()), juce::File(program.path()) }; }

private:
    TempDir program;
};
