// The widgets where the console lays them out, under the cabinet picture: the
// lid hides each drawbar above its slot line, so only the handle shows when a
// drawbar is pushed in and the scale from 8 down shows when it is pulled out.
// The composite is kept as build/artefacts/widgets.png for a reviewer's eye.
#include "ConsoleImageComponent.h"
#include "CustomMidiKeyboard.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "PedalBarKeyboard.h"
#include "PercussionButtonComponent.h"
#include "RotaryKnobComponent.h"
#include "VibButtonComponent.h"
#include "VibratoTypeKnob.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The console's rectangles at 1200 x 690, in its order of creation.
class Mockup : public juce::Component {
public:
    Mockup()
    {
        const char* const footages[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
        place(upperVib, { 169, 215, 30, 60 });
        place(lowerVib, { 202, 215, 30, 60 });
        for (int i = 0; i < 9; ++i)
            place(*upper.emplace_back(std::make_unique<DrawbarComponent>(footages[i], false)),
                  { 295 + 26 * i, 100, 26, 220 });
        for (int i = 0; i < 3; ++i)
            place(*pedal.emplace_back(std::make_unique<DrawbarComponent>(footages[i], true)),
                  { 549 + 26 * i, 100, 26, 220 });
        for (int i = 0; i < 9; ++i)
            place(*lower.emplace_back(std::make_unique<DrawbarComponent>(footages[i], false)),
                  { 647 + 26 * i, 100, 26, 220 });
        for (int i = 0; i < 4; ++i)
            place(*percussion[i], { 947 + 33 * i, 215, 30, 60 });
        place(upperKeyboard, { 284, 330, 800, 120 });
        place(lowerKeyboard, { 284, 455, 800, 120 });
        for (auto* keyboard : { &upperKeyboard, &lowerKeyboard }) {
            keyboard->setLowestVisibleKey(36);
            keyboard->setAvailableRange(36, 96);
            keyboard->setKeyWidth(22.22f);
        }
        place(lever, { 294, 585, 120, 20 });
        place(pedalBoard, { 438, 610, 492, 80 });
        place(picture, { 0, 0, 1200, 690 });
        place(vibratoType, { 395, 70, 55, 55 });
        const int knobX[] = { 465, 535, 605, 675, 820, 890, 960 };
        for (int i = 0; i < 7; ++i)
            place(*knobs[i], { knobX[i], 70, 55, 55 });
        setSize(1200, 690);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2a2a2a)); }

    VibButtonComponent upperVib { "Vib", "Upper" }, lowerVib { "Vib", "Lower" };
    std::vector<std::unique_ptr<DrawbarComponent>> upper, pedal, lower;
    PercussionButtonComponent percOn { "Perc", "On/Off" }, percVol { "Vol", "N/S" }, percDecay { "Decay", "F/S" },
        percHarm { "Harm", "2/3" };
    PercussionButtonComponent* percussion[4] = { &percOn, &percVol, &percDecay, &percHarm };
    juce::MidiKeyboardState upperState, lowerState, pedalState;
    CustomMidiKeyboard upperKeyboard { upperState, juce::MidiKeyboardComponent::horizontalKeyboard };
    CustomMidiKeyboard lowerKeyboard { lowerState, juce::MidiKeyboardComponent::horizontalKeyboard };
    LeslieSwitch3Way lever;
    PedalBarKeyboard pedalBoard { pedalState, 24, 48 };
    ConsoleImageComponent picture;
    VibratoTypeKnob vibratoType { "Vib Type" };
    RotaryKnobComponent keyclick { "Keyclick" }, reverb { "Reverb" }, expression { "Expression" },
        curve { "Exp Curve" }, high { "High" }, mid { "Mid" }, low { "Low" };
    RotaryKnobComponent* knobs[7] = { &keyclick, &reverb, &expression, &curve, &high, &mid, &low };

private:
    void place(juce::Component& child, juce::Rectangle<int> bounds)
    {
        child.setBounds(bounds);
        addAndMakeVisible(child);
    }
};

// Inside the cabinet's window, what is not console background is a drawbar.
bool isDrawbarPixel(juce::Colour c) { return c != juce::Colour(0xff2a2a2a); }

TEST(ConsoleMockup, lidShowsTheHandleWhenPushedInAndTheScaleWhenPulledOut)
{
    Mockup console;
    console.setVisible(true);
    for (int i = 0; i < 9; ++i) {
        console.upper[static_cast<size_t>(i)]->setValue(i == 2 ? 0 : 8, juce::dontSendNotification);  // 8' pulled out
        console.lower[static_cast<size_t>(i)]->setValue(i, juce::dontSendNotification);
    }
    console.upperVib.setToggleState(true, juce::dontSendNotification);
    console.lever.position = LeslieSwitch3Way::Slow;
    console.upperState.noteOn(1, 60, 1.0f);
    console.pedalState.noteOn(1, 31, 1.0f);
    const auto image = console.createComponentSnapshot(console.getLocalBounds(), false);

    const auto artefacts = artefactsFolder();
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile("widgets.png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));

    const int slotLine = 209;  // first console row below the lid (picture row 296 at 60 % from y 30)
    const int pushedIn = 295 + 13, pulledOut = 295 + 2 * 26 + 13;
    // Pushed in: only the handle, right below the slot, down to 235.
    EXPECT_TRUE(isDrawbarPixel(image.getPixelAt(pushedIn, slotLine + 2)));
    EXPECT_TRUE(isDrawbarPixel(image.getPixelAt(pushedIn, 230)));
    EXPECT_FALSE(isDrawbarPixel(image.getPixelAt(pushedIn, 240)));
    // Pulled out: the whole drawbar below the slot, to the label row.
    for (int y = slotLine + 1; y < 300; y += 5)
        EXPECT_TRUE(isDrawbarPixel(image.getPixelAt(pulledOut, y))) << y;
    EXPECT_FALSE(isDrawbarPixel(image.getPixelAt(pulledOut, 305)));
    // Lower drawbar v shows its shaft down to 300 - 8.125 v.
    for (int v = 0; v < 9; ++v) {
        SCOPED_TRACE(v);
        const int x = 647 + 26 * v + 13;
        const int bottom = 300 - static_cast<int>(8.125 * v);
        EXPECT_TRUE(isDrawbarPixel(image.getPixelAt(x, bottom - 3)));
        EXPECT_FALSE(isDrawbarPixel(image.getPixelAt(x, bottom + 3)));
    }
}

}  // namespace
