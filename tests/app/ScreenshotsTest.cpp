// The console and the five windows it opens, photographed in French and in
// English (build/artefacts/<window>-<language>.png, for a reviewer's eye),
// and every label in them checked: its text, line by line, fits the label's
// box with the font it is drawn in.
#include "CorvantheUIComponent.h"
#include "LoadingOverlay.h"
#include "dialogs/AmpSimLauncher.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "dialogs/ExpressionRangeLauncher.h"
#include "dialogs/ExpressionToEQLauncher.h"
#include "dialogs/LanguageManager.h"
#include "dialogs/LeslieSettingsLauncher.h"

#include "ConsoleRig.h"
#include "LabelFit.h"
#include "MessagePump.h"
#include "TestPaths.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <gtest/gtest.h>

namespace {

void expectEveryLabelFits(juce::Component& root)
{
    std::function<void(juce::Component&)> visit = [&](juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*>(&c); label != nullptr && label->isShowing()
                                                           && label->getText().isNotEmpty()) {
            SCOPED_TRACE(label->getText().toStdString());
            EXPECT_TRUE(labelFits(*label));
        }
        for (auto* child : c.getChildren())
            visit(*child);
    };
    visit(root);
}

juce::File writeShot(juce::Component& c, const juce::String& name)
{
    const auto folder = artefactsFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    auto shot = c.createComponentSnapshot(c.getLocalBounds(), false);
    // The system draws a native title bar, which no snapshot holds: its text
    // goes above the picture, so the shot shows the window's title as well.
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(&c); window != nullptr && window->isUsingNativeTitleBar()) {
        constexpr int strip = 26;
        juce::Image framed(juce::Image::ARGB, shot.getWidth(), shot.getHeight() + strip, true);
        juce::Graphics g(framed);
        g.fillAll(juce::Colour(0xffdddddd));
        g.setColour(juce::Colours::black);
        g.setFont(15.0f);
        g.drawText(window->getName(), 0, 0, framed.getWidth(), strip, juce::Justification::centred);
        g.drawImageAt(shot, 0, strip);
        shot = framed;
    }
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(shot, out);
    return file;
}

// The engine is not started: nothing here needs sound.
class Screenshots : public ::testing::TestWithParam<const char*>, protected ConsoleRig {
protected:
    Screenshots() : ConsoleRig(Stream::unopened) {}

    void SetUp() override
    {
        LanguageManager::saveCustomDirectoryPreference(shippedLanguagesFolder().getFullPathName());
        LanguageManager::saveLanguagePreference(GetParam());
        open();
        console->setVisible(true);
        pumpMessages();
    }
    void TearDown() override
    {
        console.reset();
        pumpMessages();
    }

    void photograph(juce::Component* window, const char* name)
    {
        ASSERT_NE(window, nullptr) << name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(window->isVisible());
        const auto file = writeShot(*window, juce::String(name) + "-" + GetParam());
        EXPECT_GT(file.getSize(), 1000) << file.getFullPathName();
        expectEveryLabelFits(*window);
    }
};

TEST_P(Screenshots, TheConsoleAndItsWindowsReadCleanly)
{
    EXPECT_EQ(console->getLanguageManager().getCurrentLanguage(), GetParam());
    EXPECT_FALSE(console->getLoadingOverlay()->isVisible());
    photograph(console.get(), "console");

    console->showAudioMidiSettings();
    photograph(console->getAudioMidiSettings()->getDialog(), "audio-midi");
    console->showAmpSimDialog();
    photograph(console->getAmpSim()->getDialog(), "amplifier");
    console->showExpressionRangeDialog();
    photograph(console->getExpressionRange().getWindow(), "expression-range");
    console->showExpressionToEQDialog();
    photograph(console->getExpressionToEQ().getWindow(), "expression-eq");
    console->showLeslieSettings();
    photograph(console->getLeslieSettings().getWindow(), "rotary-settings");
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values("fr", "en"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
