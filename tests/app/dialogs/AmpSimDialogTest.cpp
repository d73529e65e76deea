// The amplifier and cabinet window on the real engine: what each control
// sends, what opening shows and sends, its layout, its title from the
// language file, and its ways to close and open again.
#include "dialogs/AmpSimLauncher.h"

#include "engine/amp.h"

#include "DialogTestSupport.h"
#include "TestPaths.h"

namespace {

// Fixture for the window's tests. Only a test that calls installLanguages has language files, so
// the others see the texts that the code shows without them, such as "Bypass (No Cabinet)" in the
// cabinet list.
class AmpSim : public DialogTest {
protected:
    // Our language files in the program folder, English loaded.
    void installLanguages()
    {
        // An ASSERT macro returns from the function it stands in, so the helper has to be void,
        // and a failure here ends the helper but not the test that called it.
        const juce::File shipped = shippedLanguagesFolder(), installed(programFolder.file("languages"));
        ASSERT_TRUE(installed.createDirectory().wasOk());
        for (const char* name : { "fr.xml", "en.xml" })
            ASSERT_TRUE(shipped.getChildFile(name).copyFileTo(installed.getChildFile(name)));
        // The files have to be in place before this call, so the copying comes first.
        ASSERT_TRUE(language.loadLanguage("en"));
    }
};

TEST_F(AmpSim, OpeningShowsTheFacadesValuesAndSendsNothing)
{
    AmpSimLauncher launcher(engine, language);
    launcher.show();
    auto* dialog = launcher.getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto& content = dialog->getContent();
    EXPECT_FALSE(content.getEnableToggle().getToggleState());
    // Rows are numbered from 0 without gaps and numRows is their count, so the cast covers each
    // slider, including the tone sliders.
    for (int row = 0; row < AmpSimComponent::numRows; ++row) {
        SCOPED_TRACE(row);
        auto& slider = content.getSlider(AmpSimComponent::Row(row));
        EXPECT_EQ(slider.getValue(), 5.0);
        EXPECT_FALSE(slider.isEnabled()) << "the amplifier is off";
        EXPECT_EQ(content.getValueLabel(AmpSimComponent::Row(row)).getText(), "5.0");
    }
    EXPECT_EQ(content.getCabinetChoice().getText(), "Bypass (No Cabinet)");
    EXPECT_FALSE(content.getCabinetChoice().isEnabled());
    // Delivers whatever opening may have posted to the message queue; without it a late
    // notification could reach the engine after the checks below and go unnoticed.
    pumpMessages();
    // Two sides are read: amp_get_param asks the amplifier code itself, getAmpEnabled the engine
    // object in front of it.
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 0.0f);
    EXPECT_FALSE(engine.getAmpEnabled());
}

TEST_F(AmpSim, EveryControlReachesTheEngineAtOnce)
{
    AmpSimLauncher launcher(engine, language);
    launcher.show();
    auto& content = launcher.getDialog()->getContent();
    // triggerClick only posts the click, so the toggle changes when pumpMessages runs. Reading the
    // engine before that would still give the old state.
    content.getEnableToggle().triggerClick();
    pumpMessages();
    EXPECT_TRUE(engine.getAmpEnabled());
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 1.0f);
    EXPECT_TRUE(content.getCabinetChoice().isEnabled());
    // With a cabinet, so that bass, mid and treble work too.
    content.getCabinetChoice().setSelectedId(2, juce::sendNotificationSync);

    // Ties a slider to the amplifier parameter it drives and to the engine getter for the same
    // value, held as a member pointer so that one loop can check the rows.
    struct Case {
        AmpSimComponent::Row row;
        int param;
        float (CorvantheAudioEngine::*cached)() const;
    };
    const Case cases[] = {
        { AmpSimComponent::gain, AMP_PARAM_GAIN, &CorvantheAudioEngine::getAmpGain },
        { AmpSimComponent::bass, AMP_PARAM_BASS, &CorvantheAudioEngine::getAmpBass },
        { AmpSimComponent::mid, AMP_PARAM_MID, &CorvantheAudioEngine::getAmpMid },
        { AmpSimComponent::treble, AMP_PARAM_TREBLE, &CorvantheAudioEngine::getAmpTreble },
        { AmpSimComponent::volume, AMP_PARAM_VOLUME, &CorvantheAudioEngine::getAmpVolume },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        auto& slider = content.getSlider(c.row);
        EXPECT_TRUE(slider.isEnabled());
        // A value between the ends, then both ends of the range. Each differs from the one before
        // (5.0 at opening, then 7.3, 0.0, 10.0), which matters because a JUCE slider sends nothing
        // when set to the value it already has.
        for (const auto& [value, text] : { std::pair { 7.3, "7.3" }, std::pair { 0.0, "0.0" }, std::pair { 10.0, "10.0" } }) {
            slider.setValue(value, juce::sendNotificationSync);
            // The slider works in double and the engine in float, so 7.3 must be narrowed before
            // an exact comparison can hold.
            EXPECT_EQ((engine.*c.cached)(), static_cast<float>(value));
            EXPECT_FLOAT_EQ(amp_get_param(c.param), static_cast<float>(value));
            EXPECT_EQ(content.getValueLabel(c.row).getText(), text);
        }
    }

    // List ids start at 1, since a JUCE combo box keeps 0 for "nothing selected", while the engine
    // counts cabinets from 0: id 5 gives cabinet 4, id 3 gives 2, and id 1 gives 0, the bypass.
    for (int id : { 5, 3, 1 }) {
        SCOPED_TRACE(id);
        content.getCabinetChoice().setSelectedId(id, juce::sendNotificationSync);
        EXPECT_EQ(engine.getAmpCabinet(), id - 1);
        EXPECT_EQ(amp_get_param(AMP_PARAM_CABINET), static_cast<float>(id - 1));
    }

    content.getEnableToggle().triggerClick();
    pumpMessages();
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 0.0f);
    // Gain is the slider to ask here: the loop ended on the bypass, so bass, mid and treble were
    // disabled before the amplifier went off.
    EXPECT_FALSE(content.getSlider(AmpSimComponent::gain).isEnabled());
    EXPECT_FALSE(content.getCabinetChoice().isEnabled());
}

// The brightest value of one colour channel in a picture.
int brightest(const juce::Image& image, juce::uint8 (juce::Colour::*channel)() const noexcept)
{
    // Channel values are never below 0, so an empty picture gives 0.
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax(most, static_cast<int>((image.getPixelAt(x, y).*channel)()));
    return most;
}

// With the amplifier off its sliders cannot move, and they look it: the same
// slider at the same value draws dimmer than when it works.
TEST_F(AmpSim, ADisabledSliderDrawsDimmedAndAWorkingOneInFull)
{
    AmpSimLauncher launcher(engine, language);
    launcher.show();
    auto& content = launcher.getDialog()->getContent();
    auto& slider = content.getSlider(AmpSimComponent::gain);
    // Takes the picture from the content, because the slider's bounds are in its parent's
    // coordinates. The area stays the same, so the pictures have equal size and can be compared
    // pixel by pixel.
    const auto render = [&] { return content.createComponentSnapshot(slider.getBounds(), false); };
    // The brightest red of the thumb (0xffff6b6b at full strength).
    const auto thumbRed = [](const juce::Image& image) { return brightest(image, &juce::Colour::getRed); };
    ASSERT_FALSE(slider.isEnabled());
    const auto disabled = render();
    content.getEnableToggle().triggerClick();
    pumpMessages();
    ASSERT_TRUE(slider.isEnabled());
    const auto enabled = render();

    int differing = 0;
    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
            differing += enabled.getPixelAt(x, y) != disabled.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 50);
    // Full strength red is 0xff, or 255, so 250 leaves little room for blending, while the dimmed
    // thumb has to stay clearly below, under 200.
    EXPECT_GE(thumbRed(enabled), 250);
    EXPECT_LT(thumbRed(disabled), 200);

    content.getEnableToggle().triggerClick();
    pumpMessages();
    const auto again = render();
    EXPECT_EQ(thumbRed(again), thumbRed(disabled)) << "switched off again, dimmed again";
}

// Without a cabinet the engine skips the tone stack: bass, mid and treble
// then change nothing, so they cannot be moved and look it, as every value
// control does with the amplifier off; their values wait for a cabinet.
TEST_F(AmpSim, ToneControlsWorkOnlyWithACabinet)
{
    engine.setAmpEnabled(true);
    // Three different values, none of them the 5.0 of a fresh engine, so swapped rows or a reset
    // would show. Floats hold them exactly, which allows the exact comparisons below.
    const float toneValues[] = { 2.0f, 7.0f, 9.5f };
    engine.setAmpBass(toneValues[0]);
    engine.setAmpMid(toneValues[1]);
    engine.setAmpTreble(toneValues[2]);
    AmpSimLauncher launcher(engine, language);
    launcher.show();
    auto& content = launcher.getDialog()->getContent();
    auto& cabinet = content.getCabinetChoice();
    const AmpSimComponent::Row toneRows[] = { AmpSimComponent::bass, AmpSimComponent::mid, AmpSimComponent::treble };
    const auto toggle = [&] {
        content.getEnableToggle().triggerClick();
        pumpMessages();
    };

    // One action and what must work after it. The steps build on each other: each starts from the
    // state the previous one left, so their order cannot be changed freely.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool ampControlsWork, toneControlsWork;
    };
    const Step steps[] = {
        { "opened on the amplifier without a cabinet", [] {}, true, false },
        { "a cabinet chosen", [&] { cabinet.setSelectedId(3, juce::sendNotificationSync); }, true, true },
        { "the bypass chosen again", [&] { cabinet.setSelectedId(1, juce::sendNotificationSync); }, true, false },
        { "the amplifier off", toggle, false, false },
        { "the amplifier on again, still without a cabinet", toggle, true, false },
        { "another cabinet", [&] { cabinet.setSelectedId(5, juce::sendNotificationSync); }, true, true },
        { "the amplifier off with a cabinet", toggle, false, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(content.getSlider(AmpSimComponent::gain).isEnabled(), step.ampControlsWork);
        EXPECT_EQ(content.getSlider(AmpSimComponent::volume).isEnabled(), step.ampControlsWork);
        EXPECT_EQ(cabinet.isEnabled(), step.ampControlsWork);
        // The values are checked after each step, whether the sliders work or not, so disabling a
        // tone slider must neither move it nor alter its label.
        for (size_t i = 0; i < std::size(toneRows); ++i) {
            SCOPED_TRACE(toneRows[i]);
            EXPECT_EQ(content.getSlider(toneRows[i]).isEnabled(), step.toneControlsWork);
            EXPECT_EQ(content.getSlider(toneRows[i]).getValue(), static_cast<double>(toneValues[i]));
            EXPECT_EQ(content.getValueLabel(toneRows[i]).getText(), juce::String(toneValues[i], 1));
        }
        // The engine must keep the tone values too; choosing a cabinet or switching the amplifier
        // may not overwrite them.
        EXPECT_EQ(engine.getAmpBass(), toneValues[0]);
        EXPECT_EQ(engine.getAmpMid(), toneValues[1]);
        EXPECT_EQ(engine.getAmpTreble(), toneValues[2]);
    }

    // Drawn as the amplifier off draws them: the bass thumb (0xff51cf66) dimmed.
    toggle();
    // The last step left cabinet id 5 chosen and the amplifier off, so the toggle above brings the
    // bass slider back to work. Its thumb has green 0xcf, or 207, hence the limit of 200 for full
    // strength.
    auto& bass = content.getSlider(AmpSimComponent::bass);
    const auto bassGreen = [&] {
        return brightest(content.createComponentSnapshot(bass.getBounds(), false), &juce::Colour::getGreen);
    };
    EXPECT_GE(bassGreen(), 200) << "with a cabinet";
    // The synchronous notification updates the slider before the call returns, so the picture can
    // be taken without pumping messages.
    cabinet.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_LT(bassGreen(), 160) << "without one";
}

TEST_F(AmpSim, TheWindowFitsItsContentAndTheCloseButtonHasItsHeight)
{
    AmpSimLauncher launcher(engine, language);
    launcher.show();
    auto* dialog = launcher.getDialog();
    auto& content = dialog->getContent();
    EXPECT_EQ(content.getWidth(), 550);
    EXPECT_EQ(content.getHeight(), 400);
    // A child's bounds are relative to the content, so they compare directly with its local
    // bounds.
    for (auto* child : content.getChildren())
        EXPECT_TRUE(content.getLocalBounds().contains(child->getBounds())) << child->getName();
    EXPECT_FALSE(dialog->isResizable());
    EXPECT_EQ(dialog->getContentComponent(), &content);
    EXPECT_GE(dialog->getHeight(), content.getHeight()) << "the window holds the whole content";
    auto& close = content.getCloseButton();
    EXPECT_EQ(close.getHeight(), 35);
    EXPECT_EQ(close.getWidth(), 120);
    EXPECT_TRUE(isClickable(content, close));
    for (int row = 0; row < AmpSimComponent::numRows; ++row)
        EXPECT_EQ(content.getSlider(AmpSimComponent::Row(row)).getX(), content.getCabinetChoice().getX()) << row;
}

TEST_F(AmpSim, TheTitleComesFromTheLanguageFile)
{
    {
        // Built without the launcher and destroyed at the end of the block. With no language
        // loaded the title falls back to section and id joined by a dot.
        AmpSimDialog dialog(engine, language);
        EXPECT_EQ(dialog.getName(), "amp_sim_dialog.title") << "no languages folder";
    }
    EXPECT_TRUE(language.getLogFile().loadFileAsString().contains(
        "ERROR: currentXml is nullptr! section='amp_sim_dialog', id='title' -> amp_sim_dialog.title"));
    installLanguages();
    // A new dialog, built after the language is loaded, so its title is looked up again.
    AmpSimDialog dialog(engine, language);
    EXPECT_EQ(dialog.getName(), "Amp & Cabinet Simulation");
}

TEST_F(AmpSim, ClosedEitherWayItHidesAndOpensAgainOnTheLastValues)
{
    AmpSimLauncher launcher(engine, language);
    // The ways are the content's own button, the window's close button and the escape key, which
    // is sent through the native peer and so needs the dialog to be on the desktop.
    const std::function<void(AmpSimDialog&)> closeWays[] = {
        [](AmpSimDialog& dialog) { click(dialog.getContent().getCloseButton()); },
        [](AmpSimDialog& dialog) { dialog.closeButtonPressed(); },
        [](AmpSimDialog& dialog) { dialog.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)); },
    };
    // One launcher and one engine serve all rounds, so each round has to leave the amplifier off
    // for the next one's click to switch it on.
    for (size_t way = 0; way < std::size(closeWays); ++way) {
        SCOPED_TRACE(way);
        launcher.show();
        auto* first = launcher.getDialog();
        launcher.show();
        EXPECT_EQ(launcher.getDialog(), first) << "a dialog that shows is brought forward";
        auto& content = first->getContent();
        content.getEnableToggle().triggerClick();
        pumpMessages();
        // Gives 7.3, 6.3 and 5.3 in turn, so a value left from the previous round cannot pass for
        // the new one.
        content.getSlider(AmpSimComponent::gain).setValue(7.3 - static_cast<double>(way), juce::sendNotificationSync);
        content.getCabinetChoice().setSelectedId(5, juce::sendNotificationSync);

        closeWays[way](*first);
        // Checked before messages are pumped: the window must be hidden as soon as the closing
        // call returns.
        EXPECT_FALSE(first->isVisible());
        // Gives a deletion posted by closing the chance to run before the launcher is asked for
        // its dialog.
        pumpMessages();
        EXPECT_EQ(launcher.getDialog(), first) << "hidden, kept until the next opening";

        launcher.show();
        // Fetched anew from the launcher, since reopening need not keep the dialog that "first"
        // and "content" refer to.
        auto& reopened = launcher.getDialog()->getContent();
        EXPECT_TRUE(launcher.getDialog()->isVisible());
        // The engine keeps gain as a float, which holds 7.3 only to about 2e-7, so the slider may
        // come back slightly off the double.
        EXPECT_NEAR(reopened.getSlider(AmpSimComponent::gain).getValue(), 7.3 - static_cast<double>(way), 1e-6);
        EXPECT_EQ(reopened.getValueLabel(AmpSimComponent::gain).getText(), juce::String(7.3 - static_cast<double>(way), 1));
        EXPECT_EQ(reopened.getCabinetChoice().getText(), "Hiwatt 4x12 Custom");
        EXPECT_EQ(reopened.getEnableToggle().getToggleState(), true);
        // Switches the amplifier off again for the next round; the engine check below confirms
        // that the reopened window still drives it.
        reopened.getEnableToggle().triggerClick();
        pumpMessages();
        EXPECT_FALSE(engine.getAmpEnabled());
        launcher.getDialog()->closeButtonPressed();
    }
}

} // namespace
