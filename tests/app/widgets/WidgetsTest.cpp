// The console's widgets: values, colours, drawing at the pixels the console's
// layout relies on, and mouse input as a user gives it (a popup click never
// moves a control, the console still hears it).
#include "BuiltInImages.h"
#include "ConsoleImageComponent.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "MouseDriver.h"
#include "PercussionButtonComponent.h"
#include "RotaryKnobComponent.h"
#include "VibButtonComponent.h"
#include "VibratoTypeKnob.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Checks each widget on its own, with no console around it: a test builds the control, gives it a
// size, sets a value or sends mouse input, then reads back its state or single pixels of a
// snapshot. Positions and colours are exact numbers, so a change to a widget's geometry must be
// matched here. The built-in pictures are present by default; while a
// BuiltInImages::ScopedUnavailable lives, controls made after it have none and draw their
// substitutes. The right-click tests run one body over a table of controls, each row bringing its
// own maker and value reader.
juce::Image snapshot(juce::Component& c)
{
    // At the default scale one image pixel is one component pixel, so tests can use component
    // coordinates as they are. Areas the widget leaves unpainted keep alpha 0.
    return c.createComponentSnapshot(c.getLocalBounds(), false);
}

// ---------------------------------------------------------------------------
// Drawbars

TEST(Drawbar, wholeValuesZeroToEight)
{
    DrawbarComponent drawbar("8'", false);
    EXPECT_EQ(drawbar.getMinimum(), 0.0);
    EXPECT_EQ(drawbar.getMaximum(), 8.0);
    EXPECT_EQ(drawbar.getValue(), 0.0);
    EXPECT_EQ(drawbar.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ(drawbar.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Given value, then the value kept: it goes to the nearest whole step (3.4 to 3, 3.6 to 4) and
    // is held within 0 to 8 (-1 to 0, 9 to 8).
    const std::pair<double, double> cases[] = { { 3.4, 3.0 }, { 3.6, 4.0 }, { -1.0, 0.0 }, { 9.0, 8.0 }, { 8.0, 8.0 } };
    for (const auto& [given, kept] : cases) {
        SCOPED_TRACE(given);
        drawbar.setValue(given, juce::dontSendNotification);
        EXPECT_EQ(drawbar.getValue(), kept);
    }
}

// One footage on one division, with the colour name and the ARGB fill expected for it. An empty
// name means that no picture exists for that footage.
struct ColourCase {
    const char* footage;
    bool isPedal;
    const char* name;
    juce::uint32 fill;
};

// The division matters: 2 2/3' is black and 1 1/3' brown on a manual, yet both are white on the
// pedal. 9' stands for an unknown footage: a manual gives it no name and a black fill, the pedal
// treats it as white.
const ColourCase colourTable[] = {
    { "16'", false, "brown", 0xff8b4513 },   { "5 1/3'", false, "brown", 0xff8b4513 },
    { "8'", false, "white", 0xffffffff },    { "4'", false, "white", 0xffffffff },
    { "2 2/3'", false, "black", 0xff000000 }, { "2'", false, "white", 0xffffffff },
    { "1 3/5'", false, "black", 0xff000000 }, { "1 1/3'", false, "brown", 0xff8b4513 },
    { "1'", false, "white", 0xffffffff },    { "9'", false, "", 0xff000000 },
    { "16'", true, "brown", 0xff8b4513 },    { "5 1/3'", true, "brown", 0xff8b4513 },
    { "8'", true, "white", 0xffffffff },     { "1 1/3'", true, "white", 0xffffffff },
    { "2 2/3'", true, "white", 0xffffffff }, { "9'", true, "white", 0xffffffff },
};

TEST(Drawbar, colourByFootageAndDivision)
{
    for (const auto& c : colourTable) {
        SCOPED_TRACE(juce::String(c.footage) + (c.isPedal ? " pedal" : " manual"));
        // Name and fill are looked up through static functions, so both can be checked before a
        // drawbar is built.
        EXPECT_EQ(DrawbarComponent::getColourForHarmonic(c.footage, c.isPedal), c.name);
        EXPECT_EQ(DrawbarComponent::getDrawbarColour(c.footage, c.isPedal).getARGB(), c.fill);

        DrawbarComponent drawbar(c.footage, c.isPedal);
        const bool hasPicture = juce::String(c.name).isNotEmpty();
        EXPECT_EQ(drawbar.drawbarImage.isValid(), hasPicture);
        // With a picture the width is 160 x 100 / 600, about 26.67 pixels, kept as a fraction and
        // so compared with a tolerance. Without one it falls back to 10.
        EXPECT_NEAR(drawbar.displayWidth, hasPicture ? 160.0f * 100.0f / 600.0f : 10.0f, 1e-4f);
    }
}

TEST(Drawbar, withoutPicturesTenPixelsWide)
{
    // Declared before the drawbar so that the pictures are already gone when it is constructed.
    BuiltInImages::ScopedUnavailable none;
    DrawbarComponent drawbar("8'", false);
    EXPECT_FALSE(drawbar.drawbarImage.isValid());
    EXPECT_EQ(drawbar.displayWidth, 10.0f);
}

// The first opaque row at the drawbar's centre column.
int firstOpaqueRow(const juce::Image& image, int column)
{
    for (int row = 0; row < image.getHeight(); ++row)
        if (image.getPixelAt(column, row).getAlpha() > 128)
            return row;
    // No expected top is negative, so a column with nothing drawn in it fails the comparison.
    return -1;
}

TEST(Drawbar, pictureRisesSixtyFivePixelsFromZeroToEight)
{
    DrawbarComponent drawbar("8'", false);
    drawbar.setSize(26, 220);
    // The tops follow 100 - value x 65 / 8 with the fraction dropped: value 1 gives 91.875, so 91,
    // and value 4 gives 67.5, so 67.
    const std::pair<int, int> cases[] = { { 0, 100 }, { 1, 91 }, { 4, 67 }, { 8, 35 } };
    for (const auto& [value, top] : cases) {
        SCOPED_TRACE(value);
        drawbar.setValue(value, juce::dontSendNotification);
        EXPECT_EQ(drawbar.getPictureBounds(), juce::Rectangle<int>(0, top, 26, 100));
        // Column 13 is the middle of the 26 pixels. The snapshot proves that the picture is really
        // painted where getPictureBounds says, with nothing opaque above it.
        EXPECT_EQ(firstOpaqueRow(snapshot(drawbar), 13), top);
    }
    // The footage is written below the bar, where the picture never reaches.
    drawbar.setValue(0, juce::dontSendNotification);
    const auto image = snapshot(drawbar);
    // At value 0 the picture covers rows 100 to 199, its lowest place, so rows 200 to 219 can hold
    // only the footage. Brightness is multiplied by alpha so that a transparent pixel cannot pass
    // for bright text.
    float brightest = 0.0f;
    for (int x = 0; x < 26; ++x)
        for (int y = 200; y < 220; ++y)
            brightest =
                std::max(brightest, image.getPixelAt(x, y).getBrightness() * image.getPixelAt(x, y).getFloatAlpha());
    EXPECT_GT(brightest, 0.8f);
}

TEST(Drawbar, substituteFillsItsColourFromTheBottom)
{
    BuiltInImages::ScopedUnavailable none;
    DrawbarComponent drawbar("16'", false);
    drawbar.setSize(10, 220);
    // Half of the range puts the level at row 100, the middle of the 200 rows above the footage,
    // not the middle of the full 220. Row 50 is then empty and row 180 filled.
    drawbar.setValue(4, juce::dontSendNotification);
    const auto image = snapshot(drawbar);
    EXPECT_EQ(image.getPixelAt(5, 50), juce::Colour(0xff404040)) << "empty upper half";
    EXPECT_EQ(image.getPixelAt(5, 180), juce::Colour(0xff8b4513)) << "filled lower half";
    EXPECT_EQ(image.getPixelAt(5, 100), juce::Colour(0xffc0c0c0)) << "handle at the level";
    EXPECT_EQ(image.getPixelAt(0, 50), juce::Colours::black) << "outline";
}

// ---------------------------------------------------------------------------
// Toggle buttons

TEST(ToggleButtons, twoLinesOnWhiteOrLightGreyWithABlackBorder)
{
    VibButtonComponent vib("Vib", "Upper");
    PercussionButtonComponent perc("Perc", "On/Off");
    // Both buttons are checked through their common base, since the drawing and the toggling
    // expected of them are the same.
    for (TwoLineToggleButton* button : std::initializer_list<TwoLineToggleButton*> { &vib, &perc }) {
        SCOPED_TRACE(button->firstLine);
        // The two lines live in firstLine and secondLine; the button's own JUCE text stays empty.
        EXPECT_TRUE(button->getButtonText().isEmpty());
        EXPECT_TRUE(button->getClickingTogglesState());
        button->setSize(30, 60);
        for (const bool on : { false, true }) {
            button->setToggleState(on, juce::dontSendNotification);
            const auto image = snapshot(*button);
            // Pixel (3, 3) lies inside the border and clear of the text, so it shows the plain
            // background of the toggle state.
            EXPECT_EQ(image.getPixelAt(3, 3), on ? juce::Colour(0xffd3d3d3) : juce::Colours::white);
            EXPECT_EQ(image.getPixelAt(0, 30), juce::Colours::black);
            EXPECT_EQ(image.getPixelAt(29, 59), juce::Colours::black);
        }
    }
    EXPECT_EQ(vib.secondLine, "Upper");
    EXPECT_EQ(perc.secondLine, "On/Off");
}

// ---------------------------------------------------------------------------
// Rotary switch

struct SwitchClick {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    LeslieSwitch3Way::Position from;
    float x;
    LeslieSwitch3Way::Position to;
    // False when the click lands on the segment already chosen: the position stays and the
    // callback must not run.
    bool reports;
};

class RotarySwitch : public ::testing::TestWithParam<SwitchClick> {};

TEST_P(RotarySwitch, aClickOnAnotherSegmentMovesItAndReportsOnce)
{
    const auto& c = GetParam();
    LeslieSwitch3Way lever;
    lever.setSize(120, 20);
    // Set before the callback is attached, so the list below holds nothing but what the click
    // caused.
    lever.position = c.from;
    std::vector<LeslieSwitch3Way::Position> reported;
    lever.onPositionChanged = [&](LeslieSwitch3Way::Position p) { reported.push_back(p); };
    MouseDriver mouse(lever);
    mouse.click({ c.x, 10.0f });
    EXPECT_EQ(lever.position, c.to);
    // Comparing the whole list catches a wrong position, a missing report and a double one alike.
    EXPECT_EQ(reported, c.reports ? std::vector<LeslieSwitch3Way::Position> { c.to }
                                  : std::vector<LeslieSwitch3Way::Position> {});
}

// The 120 pixels make three segments of 40: Stop from 0, Slow from 40, Fast from 80. A click
// exactly on an edge belongs to the segment on its right, so x = 40 gives Slow and x = 80 gives
// Fast.
INSTANTIATE_TEST_SUITE_P(
    Widgets, RotarySwitch,
    ::testing::Values(
        SwitchClick { "slowClickedInTheMiddle", LeslieSwitch3Way::Slow, 60.0f, LeslieSwitch3Way::Slow, false },
        SwitchClick { "slowClickedLeft", LeslieSwitch3Way::Slow, 10.0f, LeslieSwitch3Way::Stop, true },
        SwitchClick { "stopClickedRight", LeslieSwitch3Way::Stop, 119.0f, LeslieSwitch3Way::Fast, true },
        SwitchClick { "stopAtTheFirstEdge", LeslieSwitch3Way::Stop, 40.0f, LeslieSwitch3Way::Slow, true },
        SwitchClick { "fastAtTheSecondEdge", LeslieSwitch3Way::Slow, 80.0f, LeslieSwitch3Way::Fast, true },
        SwitchClick { "fastClickedRight", LeslieSwitch3Way::Fast, 100.0f, LeslieSwitch3Way::Fast, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RotarySwitchDrawing, currentSegmentLightGreenOthersWhite)
{
    LeslieSwitch3Way lever;
    lever.setSize(120, 20);
    int reports = 0;
    lever.onPositionChanged = [&](LeslieSwitch3Way::Position) { ++reports; };
    for (const auto position : { LeslieSwitch3Way::Stop, LeslieSwitch3Way::Slow, LeslieSwitch3Way::Fast }) {
        SCOPED_TRACE(static_cast<int>(position));
        lever.position = position;  // the console's way: no report
        lever.repaint();
        const auto image = snapshot(lever);
        // The segment index is compared with the enum itself, so this relies on Stop, Slow and
        // Fast being 0, 1 and 2 from left to right. The pixels looked at are x = 3, 43 and 83,
        // just inside each border.
        for (int segment = 0; segment < 3; ++segment)
            EXPECT_EQ(image.getPixelAt(segment * 40 + 3, 3),
                      segment == position ? juce::Colour(0xff90ee90) : juce::Colours::white);
        EXPECT_EQ(image.getPixelAt(0, 10), juce::Colours::black);
    }
    EXPECT_EQ(reports, 0);
}

// ---------------------------------------------------------------------------
// Knobs

TEST(Knobs, rangesStepsAndStartValues)
{
    VibratoTypeKnob selector("Vib Type");
    RotaryKnobComponent knob("Reverb");
    EXPECT_EQ(selector.getValue(), 0.0);
    EXPECT_EQ(selector.getMaximum(), 5.0);
    EXPECT_EQ(knob.getValue(), 0.0) << "where its control starts is the console's to say";
    EXPECT_EQ(knob.getMaximum(), 127.0);
    for (PictureKnob* k : std::initializer_list<PictureKnob*> { &selector, &knob }) {
        SCOPED_TRACE(k->getName());
        EXPECT_EQ(k->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(k->getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto rotary = k->getRotaryParameters();
        // JUCE measures these angles clockwise from twelve: 1.2 pi is 216 degrees and 2.8 pi is
        // 504, a sweep of 288 degrees through the top.
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, 3.7699112f);
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, 8.7964594f);
        EXPECT_TRUE(rotary.stopAtEnd);
        EXPECT_EQ(k->findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xffffa500));
        EXPECT_EQ(k->findColour(juce::Slider::thumbColourId), juce::Colour(0xffc0c0c0));
        EXPECT_TRUE(k->knobImage.isValid());
    }
    // Both knobs move in whole steps: 2.6 becomes 3 and 12.4 becomes 12.
    selector.setValue(2.6);
    EXPECT_EQ(selector.getValue(), 3.0);
    knob.setValue(12.4);
    EXPECT_EQ(knob.getValue(), 12.0);
    EXPECT_FALSE(knob.getVelocityBasedMode());
    EXPECT_FALSE(knob.getSliderSnapsToMousePosition());
}

// The bright pointer mark's centre in a knob snapshot, relative to the knob's centre.
juce::Point<float> pointerOffset(PictureKnob& knob)
{
    const auto image = snapshot(knob);
    const auto area = knob.getKnobArea();
    juce::Point<float> sum;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.75f && image.getPixelAt(x, y).getAlpha() > 200) {
                sum += juce::Point<float>(static_cast<float>(x), static_cast<float>(y));
                ++count;
            }
    // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value. The return below therefore guards against dividing by zero itself.
    EXPECT_GT(count, 0);
    const auto centre = juce::Point<float>(static_cast<float>(area.getX() + area.getWidth() / 2),
                                           static_cast<float>(area.getY() + area.getHeight() / 2));
    return count ? sum / static_cast<float>(count) - centre : juce::Point<float>();
}

TEST(Knobs, pictureTurnsFromSevenToFiveOclock)
{
    RotaryKnobComponent knob("Reverb");
    knob.setSize(55, 55);
    // The top 15 rows of the 55 are left to the label, which puts the knob's centre at (27, 35).
    EXPECT_EQ(knob.getKnobArea(), juce::Rectangle<int>(0, 15, 55, 40));
    struct Turn {
        double value;
        float degrees;  // clockwise from twelve
    };
    // 504 degrees is one full turn plus 144, near five o'clock. 63.5 is not a whole step, so the
    // knob settles up to half a step away, about 1.1 degrees from twelve, well within the
    // tolerance below.
    for (const auto& t : { Turn { 0, 216.0f }, Turn { 127, 504.0f }, Turn { 63.5, 360.0f } }) {
        SCOPED_TRACE(t.value);
        knob.setValue(t.value, juce::dontSendNotification);
        const auto offset = pointerOffset(knob);
        const float radians = juce::degreesToRadians(t.degrees);
        // Image rows grow downwards, so up is minus the cosine. At 216 degrees this gives about
        // (-0.59, 0.81), to the left and below the centre.
        const auto expected = juce::Point<float>(std::sin(radians), -std::cos(radians));
        // Bright pixels spread evenly round the knob would average out near its centre; a clear
        // distance shows that there is one pointer whose direction means something.
        EXPECT_GT(offset.getDistanceFromOrigin(), 6.0f);
        // The dot product of two unit vectors is the cosine of the angle between them, so 0.97
        // allows about 14 degrees of error.
        EXPECT_GT((offset / offset.getDistanceFromOrigin()).getDotProduct(expected), 0.97f);
    }
}

TEST(Knobs, substitutesWithoutThePictureAndTheLabelAlways)
{
    auto labelDrawn = [](const juce::Image& image) {
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.8f && image.getPixelAt(x, y).getAlpha() > 200)
                    return true;
        return false;
    };
    // Ranges around the fill colour ffa500 (255, 165, 0) rather than an exact match, which leaves
    // room for blended edges.
    auto orangeAt = [](const juce::Image& image, int x, int y) {
        const auto c = image.getPixelAt(x, y);
        return c.getRed() > 230 && c.getGreen() > 140 && c.getGreen() < 190 && c.getBlue() < 40;
    };
    {
        VibratoTypeKnob selector("Vib Type");
        selector.setSize(55, 55);
        selector.setValue(5);
        EXPECT_TRUE(labelDrawn(snapshot(selector)));
        // With its picture the knob draws no pie, even at full scale.
        EXPECT_FALSE(orangeAt(snapshot(selector), 16, 35));
    }
    // Comes after the block above, whose selector needed its picture, and holds for the two knobs
    // built next.
    BuiltInImages::ScopedUnavailable none;
    VibratoTypeKnob selector("Vib Type");
    RotaryKnobComponent knob("High");
    selector.setName("renamed");
    for (PictureKnob* k : std::initializer_list<PictureKnob*> { &selector, &knob }) {
        EXPECT_FALSE(k->knobImage.isValid());
        k->setSize(55, 55);
        EXPECT_TRUE(labelDrawn(snapshot(*k))) << k->getName();
    }
    // Full scale: the pie covers the knob's left side (near nine o'clock).
    selector.setValue(5);
    // (16, 35) is 11 pixels left of the centre, at 270 degrees. The sweep starts at 216, so a full
    // pie covers this point and the empty one at value 0 does not.
    EXPECT_TRUE(orangeAt(snapshot(selector), 16, 35));
    selector.setValue(0);
    EXPECT_FALSE(orangeAt(snapshot(selector), 16, 35));
}

// ---------------------------------------------------------------------------
// Mouse input

TEST(KnobMouse, dragUpRaisesAClickNeverJumps)
{
    RotaryKnobComponent knob("Reverb");
    knob.setValue(64.0, juce::dontSendNotification);
    knob.setSize(55, 55);
    MouseDriver mouse(knob);
    // Far from the centre on purpose: a knob that jumped to the pointer's angle would leave 64
    // here.
    mouse.click({ 50.0f, 50.0f });
    EXPECT_EQ(knob.getValue(), 64.0);
    mouse.press({ 27.0f, 40.0f });
    mouse.drag({ 27.0f, 20.0f });
    mouse.release({ 27.0f, 20.0f });
    EXPECT_GT(knob.getValue(), 64.0);
}

TEST(DrawbarMouse, pointerHeightSetsTheValueUpIsIn)
{
    DrawbarComponent drawbar("8'", false);
    drawbar.setSize(26, 220);
    MouseDriver mouse(drawbar);
    mouse.press({ 13.0f, 180.0f });
    // The drag ends near the top, not at it, and must still reach the full 8; the second one ends
    // on the last row and must reach 0.
    mouse.drag({ 13.0f, 10.0f });
    mouse.release({ 13.0f, 10.0f });
    EXPECT_EQ(drawbar.getValue(), 8.0);
    mouse.press({ 13.0f, 100.0f });
    mouse.drag({ 13.0f, 219.0f });
    mouse.release({ 13.0f, 219.0f });
    EXPECT_EQ(drawbar.getValue(), 0.0);
}

// Counts the popup presses the console would hear as the controls' mouse listener.
struct PopupListener : juce::MouseListener {
    int popupPresses = 0;
    void mouseDown(const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
            ++popupPresses;
    }
};

// A row of the right-click table. The test handles the control as a plain component, so make and
// value must agree on its real type.
struct Learnable {
    const char* name;
    std::function<std::unique_ptr<juce::Component>()> make;
    // The control's value, as a number to compare.
    std::function<double(juce::Component&)> value;
};

class RightClick : public ::testing::TestWithParam<Learnable> {};

TEST_P(RightClick, neverMovesTheControlAndReachesTheListener)
{
    const auto& c = GetParam();
    auto control = c.make();
    pumpMessages();  // whatever the control posted as it was made
    // Declared after the control and so destroyed before it, which is why it has to be removed
    // from the control before the test ends.
    PopupListener console;
    control->addMouseListener(&console, false);
    const double before = c.value(*control);
    int changes = 0;
    // Each kind of control reports through a callback of its own. A cast that does not fit gives
    // null and is skipped, so one counter serves them all.
    if (auto* slider = dynamic_cast<juce::Slider*>(control.get()))
        slider->onValueChange = [&] { ++changes; };
    if (auto* button = dynamic_cast<juce::Button*>(control.get()))
        button->onClick = [&] { ++changes; };
    if (auto* lever = dynamic_cast<LeslieSwitch3Way*>(control.get()))
        lever->onPositionChanged = [&](LeslieSwitch3Way::Position) { ++changes; };

    MouseDriver mouse(*control);
    const auto b = control->getLocalBounds().toFloat();
    // A right click in the top right corner, then a right-button drag from the bottom left to the
    // top right. These make the two presses the listener must count, at places where a left button
    // would change the value.
    mouse.rightClick({ b.getWidth() - 2.0f, 2.0f });
    mouse.press({ 2.0f, b.getHeight() - 2.0f }, juce::ModifierKeys::rightButtonModifier);
    mouse.drag({ b.getWidth() - 2.0f, 2.0f });
    mouse.release({ b.getWidth() - 2.0f, 2.0f });
    EXPECT_EQ(c.value(*control), before);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(console.popupPresses, 2);
    control->removeMouseListener(&console);

    // A left click (a drag up, for sliders) still works after a popup gesture.
    const auto target = dynamic_cast<juce::Slider*>(control.get()) ? juce::Point<float>(b.getWidth() - 2.0f, -58.0f)
                                                                    : juce::Point<float>(b.getWidth() - 2.0f, 2.0f);
    // Sliders are dragged 60 pixels up, past their top edge. Buttons and the rotary switch are
    // released where they were pressed, so that it counts as a click; on the switch that is x =
    // 118, the Fast segment.
    mouse.press({ b.getWidth() - 2.0f, 2.0f });
    mouse.drag(target);
    mouse.release(target);
    EXPECT_NE(c.value(*control), before);
}

// Wraps a maker so that the control already has its size when the test derives mouse positions
// from its bounds. The maker is captured by copy, because the table outlives the argument. Widget
// must be named at the call, as it cannot be deduced from a lambda.
template <class Widget>
std::function<std::unique_ptr<juce::Component>()> sized(std::function<std::unique_ptr<Widget>()> make, int w, int h)
{
    return [make, w, h] {
        auto widget = make();
        widget->setSize(w, h);
        return std::unique_ptr<juce::Component>(std::move(widget));
    };
}

// The static casts are unchecked, so each reader may be paired only with a control of its type:
// this one with sliders, the next with buttons.
double sliderValue(juce::Component& c) { return static_cast<juce::Slider&>(c).getValue(); }
double toggleValue(juce::Component& c) { return static_cast<juce::Button&>(c).getToggleState() ? 1.0 : 0.0; }

INSTANTIATE_TEST_SUITE_P(
    Widgets, RightClick,
    ::testing::Values(
        Learnable { "drawbar",
                    sized<DrawbarComponent>([] { return std::make_unique<DrawbarComponent>("8'", false); }, 26, 220),
                    sliderValue },
        Learnable { "knob",
                    sized<RotaryKnobComponent>([] { return std::make_unique<RotaryKnobComponent>("Reverb"); }, 55, 55),
                    sliderValue },
        Learnable { "vibratoTypeKnob",
                    sized<VibratoTypeKnob>([] { return std::make_unique<VibratoTypeKnob>("Vib Type"); }, 55, 55),
                    sliderValue },
        Learnable {
            "vibButton",
            sized<VibButtonComponent>([] { return std::make_unique<VibButtonComponent>("Vib", "Upper"); }, 30, 60),
            toggleValue },
        Learnable { "percussionButton",
                    sized<PercussionButtonComponent>(
                        [] { return std::make_unique<PercussionButtonComponent>("Perc", "On/Off"); }, 30, 60),
                    toggleValue },
        Learnable {
            "rotarySwitch", sized<LeslieSwitch3Way>([] { return std::make_unique<LeslieSwitch3Way>(); }, 120, 20),
            [](juce::Component& c) { return static_cast<double>(static_cast<LeslieSwitch3Way&>(c).position); } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Console picture

TEST(ConsolePictureComponent, drawnAtSixtyPercentAndClicksPassThrough)
{
    juce::Component console;
    console.setSize(1200, 690);
    // A new JUCE component starts out invisible, and getComponentAt finds nothing in an invisible
    // one.
    console.setVisible(true);
    juce::TextButton beneath("beneath");
    beneath.setBounds(300, 250, 40, 40);
    ConsoleImageComponent picture;
    picture.setBounds(console.getLocalBounds());
    console.addAndMakeVisible(beneath);
    // Added last, so it lies above the button and covers the whole console. The button can be
    // found at (310, 260) only if the picture lets the mouse through.
    console.addAndMakeVisible(picture);

    // Both start as true, so the false expected below must have come from the call.
    bool intercepts = true, children = true;
    picture.getInterceptsMouseClicks(intercepts, children);
    EXPECT_FALSE(intercepts);
    EXPECT_FALSE(children);
    EXPECT_EQ(picture.getPictureBounds(), juce::Rectangle<int>(32, 30, 1134, 584));
    EXPECT_EQ(console.getComponentAt(310, 260), &beneath);

    // The picture spans x from 32 to 1165, so x = 10 lies beside it, while the other two points
    // are inside and differ only in the picture's own transparency.
    const auto image = snapshot(picture);
    EXPECT_EQ(image.getPixelAt(600, 400).getAlpha(), 0) << "the window";
    EXPECT_EQ(image.getPixelAt(600, 90).getAlpha(), 255) << "the lid";
    EXPECT_EQ(image.getPixelAt(10, 400).getAlpha(), 0) << "beside the picture";

    BuiltInImages::ScopedUnavailable none;
    ConsoleImageComponent empty;
    empty.setSize(1200, 690);
    // With no picture the bounds are empty and nothing is painted: the point that showed the
    // opaque lid is now transparent.
    EXPECT_TRUE(empty.getPictureBounds().isEmpty());
    EXPECT_EQ(snapshot(empty).getPixelAt(600, 90).getAlpha(), 0);
}

}  // namespace
