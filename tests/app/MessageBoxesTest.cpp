#include "MessageBoxes.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

namespace {

juce::AlertWindow* shownAlertWindow()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    return dynamic_cast<juce::AlertWindow*>(modal);
}

// The real prompt: JUCE's alert window with a text field; the answer carries
// what the field holds when a button closes it, and the window goes away.
TEST(MessageBoxesPrompt, RealWindowAnswersWithTheFieldsText)
{
    struct Case {
        const char* name;
        const char* button;
        const char* typed;
        int result;
    };
    const Case cases[] = {
        { "OK with a typed name", "OK", "rotor", 1 },
        { "Cancel", "Cancel", "ignored", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        juce::String text;
        MessageBoxes::prompt({ juce::MessageBoxIconType::QuestionIcon, "Preset Name", "Enter a name:", { "OK", "Cancel" } },
                             "Custom Preset", [&](int r, const juce::String& t) {
                                 result = r;
                                 text = t;
                             });
        auto* window = shownAlertWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Preset Name");
        EXPECT_EQ(window->getTextEditorContents("text"), "Custom Preset");
        window->getTextEditor("text")->setText(c.typed);
        juce::Component::SafePointer<juce::AlertWindow> alive(window);
        window->triggerButtonClick(c.button);
        pumpMessages();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, juce::String(c.typed));
        EXPECT_EQ(alive.getComponent(), nullptr);
    }
}

} // namespace
