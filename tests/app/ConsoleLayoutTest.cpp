// Where every child of the console sits at 1200 x 690.
#include "BuiltInImages.h"
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "LoadingOverlay.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "PedalBarKeyboard.h"
#include "TempFiles.h"
#include "TwoLineToggleButton.h"
#include "presets/BankSelector.h"
#include "presets/PresetKeyboard.h"
#include "remote/ConnectionIndicator.h"

#include <gtest/gtest.h>

namespace {

// Builds whole consoles and checks them from outside: first by comparing children's bounds with
// tables of expected rectangles, then by reading pixels of a rendered snapshot and asking which
// component lies under a point. One table holds the rows that stay put whatever the drawbar width;
// the drawbars and the tabs beside them have separate tables, one for 26 pixel drawbars and one
// for 10 pixel ones. Each test sets up the temporary home and the clock before the console, so
// that both are there when it is constructed and outlive it, locals being destroyed in reverse
// order.
struct Placement {
    const char* what;
    // A getter rather than a pointer, since the tables are built without a console at hand and the
    // fixed one serves a different console in each of two tests.
    std::function<juce::Component&(CorvantheUIComponent&)> child;
    // Relative to the child's parent, as getBounds() reports it.
    juce::Rectangle<int> bounds;
};

// The id must be one the console registers, because the lookup result is dereferenced straight
// away.
juce::Component& control(CorvantheUIComponent& c, const char* id) { return *c.getWidgets().findControl(id)->widget; }

// The rows that do not depend on the drawbar pictures' width.
std::vector<Placement> fixedPlacements()
{
    // Each lambda spells out its reference return type: left to deduction, it would return the
    // component by value, and a component cannot be copied.
    return {
        { "menu bar", [](auto& c) -> juce::Component& { return c.getMenuBar(); }, { 0, 0, 1200, 25 } },
        { "upper keyboard", [](auto& c) -> juce::Component& { return c.getManualKeyboard(0); }, { 284, 330, 800, 120 } },
        { "lower keyboard", [](auto& c) -> juce::Component& { return c.getManualKeyboard(1); }, { 284, 455, 800, 120 } },
        { "rotary switch", [](auto& c) -> juce::Component& { return c.getLeslieSwitch(); }, { 294, 585, 120, 20 } },
        { "pedal board", [](auto& c) -> juce::Component& { return c.getPedalKeyboard(); }, { 438, 610, 492, 80 } },
        { "vibrato type", [](auto& c) -> juce::Component& { return control(c, "vibratoType"); }, { 395, 70, 55, 55 } },
        { "key click", [](auto& c) -> juce::Component& { return control(c, "keyclick"); }, { 465, 70, 55, 55 } },
        { "reverb", [](auto& c) -> juce::Component& { return control(c, "reverb"); }, { 535, 70, 55, 55 } },
        { "expression", [](auto& c) -> juce::Component& { return control(c, "expression"); }, { 605, 70, 55, 55 } },
        { "curve", [](auto& c) -> juce::Component& { return control(c, "expressionCurve"); }, { 675, 70, 55, 55 } },
        { "panic", [](auto& c) -> juce::Component& { return c.getPanicButton(); }, { 745, 82, 60, 30 } },
        { "eq high", [](auto& c) -> juce::Component& { return control(c, "eqHigh"); }, { 820, 70, 55, 55 } },
        { "eq mid", [](auto& c) -> juce::Component& { return control(c, "eqMid"); }, { 890, 70, 55, 55 } },
        { "eq low", [](auto& c) -> juce::Component& { return control(c, "eqLow"); }, { 960, 70, 55, 55 } },
        { "overlay", [](auto& c) -> juce::Component& { return *c.getLoadingOverlay(); }, { 0, 0, 1200, 690 } },
        { "upper presets", [](auto& c) -> juce::Component& { return c.getPresetKeyboard(0); }, { 118, 330, 161, 120 } },
        { "lower presets", [](auto& c) -> juce::Component& { return c.getPresetKeyboard(1); }, { 118, 455, 161, 120 } },
        { "SET", [](auto& c) -> juce::Component& { return c.getSetButton(); }, { 118, 305, 35, 20 } },
        { "bank selector", [](auto& c) -> juce::Component& { return c.getBankSelector(); }, { 158, 305, 80, 20 } },
        { "connection dot", [](auto& c) -> juce::Component& { return c.getConnectionIndicator(); }, { 1175, 5, 20, 20 } },
    };
}

// Uses EXPECT rather than ASSERT, so one run reports every misplaced child instead of stopping at
// the first; the trace adds the child's name to each failure.
void expectPlacements(CorvantheUIComponent& console, const std::vector<Placement>& placements)
{
    for (const auto& p : placements) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.child(console).getBounds(), p.bounds);
    }
}

TEST(ConsoleLayout, EveryChildWhereTheConsoleDrawsIt)
{
    TempHome home;
    ManualScheduler clock;
    // No test sets a size, so the expected rectangles rest on the size and layout the constructor
    // leaves behind.
    CorvantheUIComponent console(nullptr, clock);
    expectPlacements(console, fixedPlacements());
    // With 26 pixel drawbars the row is 69 + 9*26 + 20 + 3*26 + 20 + 9*26 + 138 = 793 wide and
    // starts at (1200 - 793) / 2 = 203, rounded down. The first vibrato tab stands 34 left of
    // that, at 169, and the first upper drawbar 92 right of it, at 295. Neighbouring tabs are 33
    // apart: 30 wide and a gap of 3.
    std::vector<Placement> row = {
        { "vib upper", [](auto& c) -> juce::Component& { return c.getVibratoButton(0); }, { 169, 215, 30, 60 } },
        { "vib lower", [](auto& c) -> juce::Component& { return c.getVibratoButton(1); }, { 202, 215, 30, 60 } },
        { "perc on", [](auto& c) -> juce::Component& { return control(c, "percOnOff"); }, { 947, 215, 30, 60 } },
        { "perc vol", [](auto& c) -> juce::Component& { return control(c, "percVol"); }, { 980, 215, 30, 60 } },
        { "perc decay", [](auto& c) -> juce::Component& { return control(c, "percDecay"); }, { 1013, 215, 30, 60 } },
        { "perc harm", [](auto& c) -> juce::Component& { return control(c, "percHarm"); }, { 1046, 215, 30, 60 } },
    };
    // Indexed by manual number, which is not the order on screen: the pedal drawbars stand between
    // the two manuals. 295 + 9*26 + 20 = 549 for the pedal, then 549 + 3*26 + 20 = 647 for the
    // lower.
    const int firstX[] = { 295, 647, 549 };  // upper, lower, pedal
    for (int manual = 0; manual < 3; ++manual)
        for (int i = 0; i < (manual == 2 ? 3 : 9); ++i)
            row.push_back({ "drawbar", [manual, i](auto& c) -> juce::Component& { return c.getDrawbar(manual, i); },
                            { firstX[manual] + 26 * i, 100, 26, 220 } });
    expectPlacements(console, row);
}

TEST(ConsoleLayout, WithoutPicturesDrawbarsAreTenPixelsWide)
{
    TempHome home;
    // Must be in force before the console is constructed, and stays so until the console is gone.
    const BuiltInImages::ScopedUnavailable noPictures;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // The same table as with pictures: the narrower drawbars may shift only their own row.
    expectPlacements(console, fixedPlacements());
    // 69 + 9*10 + 20 + 3*10 + 20 + 9*10 + 138 = 457 wide, from x 371.
    const std::vector<Placement> drawbarRow = {
        { "vib upper", [](auto& c) -> juce::Component& { return c.getVibratoButton(0); }, { 337, 215, 30, 60 } },
        { "vib lower", [](auto& c) -> juce::Component& { return c.getVibratoButton(1); }, { 370, 215, 30, 60 } },
        { "upper 16'", [](auto& c) -> juce::Component& { return c.getDrawbar(0, 0); }, { 463, 100, 10, 220 } },
        { "pedal 16'", [](auto& c) -> juce::Component& { return c.getDrawbar(2, 0); }, { 573, 100, 10, 220 } },
        { "lower 1'", [](auto& c) -> juce::Component& { return c.getDrawbar(1, 8); }, { 703, 100, 10, 220 } },
        { "perc on", [](auto& c) -> juce::Component& { return control(c, "percOnOff"); }, { 779, 215, 30, 60 } },
        { "perc harm", [](auto& c) -> juce::Component& { return control(c, "percHarm"); }, { 878, 215, 30, 60 } },
    };
    // The samples pin both ends and the gaps: the pedal starts at 463 + 9*10 + 20 = 573, the lower
    // at 573 + 3*10 + 20 = 623, so its ninth drawbar is at 623 + 8*10 = 703.
    expectPlacements(console, drawbarRow);
}

TEST(ConsoleLayout, PaintsItsBackgroundAndLeavesControlsClickable)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // A component starts out hidden, and getComponentAt() finds nothing in a hidden one.
    console.setVisible(true);
    // Taken from the console's origin at scale 1, so image pixels and console coordinates are the
    // same.
    const auto image = console.createComponentSnapshot(console.getLocalBounds(), false);
    // The point is below the menu bar and left of the preset keyboards, which start at x 118.
    EXPECT_EQ(image.getPixelAt(10, 400), juce::Colour(0xff2a2a2a));
    // The console picture lies over the drawbars but takes no clicks.
    const auto& drawbar = console.getDrawbar(0, 0);
    // getComponentAt() returns the frontmost component that accepts the point, here (308, 210), so
    // anything in front that took clicks, the full-size overlay included, would come back instead
    // of the drawbar.
    EXPECT_EQ(console.getComponentAt(drawbar.getBounds().getCentre()), &drawbar);
    // Inside the knob's 395..449 by 70..124.
    EXPECT_EQ(console.getComponentAt(420, 90), console.getWidgets().findControl("vibratoType")->widget);
}

// At the console's widths the footages under the drawbars keep a gap between
// neighbours and the tabs' texts keep clear of their borders: the widths stay,
// the type gets smaller where it must.
TEST(ConsoleLayout, FootagesAndTabTextsKeepClearOfNeighboursAndBorders)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    console.setVisible(true);
    const auto image = console.createComponentSnapshot(console.getLocalBounds(), false);

    for (int manual = 0; manual < 3; ++manual) {
        const int count = manual == 2 ? 3 : 9;
        for (int i = 0; i < count; ++i) {
            const auto& drawbar = console.getDrawbar(manual, i);
            SCOPED_TRACE(drawbar.footage);
            const auto area = drawbar.getFootageArea();
            // The three checks work together: the text fits its area, the area leaves 4 of the
            // drawbar's 26 pixels free, and the type may not shrink below 7 to achieve that.
            EXPECT_LE(drawbar.getFootageFont().getStringWidthFloat(drawbar.footage), static_cast<float>(area.getWidth()));
            EXPECT_LE(area.getWidth(), drawbar.getWidth() - 4) << "two pixels clear on each side";
            EXPECT_GE(drawbar.getFootageFont().getHeight(), 7.0f);
            // Nothing written in the two columns either side of the border with the next drawbar.
            if (i + 1 == count)
                continue;
            // getRight() is exclusive, so this is already the neighbour's first column. For the
            // first upper drawbar it is 295 + 26 = 321, and columns 320 and 321 are read over the
            // bottom 20 rows, 300 to 319. The last drawbar of a group has no neighbour and is
            // skipped before this.
            const int border = drawbar.getRight();
            for (int y = drawbar.getBottom() - 20; y < drawbar.getBottom(); ++y)
                for (int x = border - 1; x <= border; ++x)
                    EXPECT_LT(image.getPixelAt(x, y).getBrightness(), 0.5f) << x << "," << y;
        }
    }

    const char* const tabs[] = { "percOnOff", "percVol", "percDecay", "percHarm" };
    std::vector<TwoLineToggleButton*> buttons;
    // A pointer cast gives null when the widget is of another type; the ASSERT in the loop below
    // catches that before the button is used.
    for (int manual = 0; manual < 2; ++manual)
        buttons.push_back(dynamic_cast<TwoLineToggleButton*>(&console.getVibratoButton(manual)));
    for (const char* id : tabs)
        buttons.push_back(dynamic_cast<TwoLineToggleButton*>(console.getWidgets().findControl(id)->widget));
    for (auto* button : buttons) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->secondLine);
        const auto font = button->getTextFont();
        // Both texts are measured against the width of the first line's area.
        for (const auto& line : { button->firstLine, button->secondLine })
            EXPECT_LE(font.getStringWidthFloat(line), button->getLineArea(0).getWidth());
        // The face's first column inside the border on either side stays clear of the text.
        const auto face = image.getPixelAt(button->getX() + 2, button->getY() + 3);
        // For the tab at x 169, y 215 this reads columns 171 and 196 over rows 218 to 271.
        // Comparing with a pixel of the same button keeps the check independent of the face's
        // colour, but needs that colour to be uniform along both columns.
        for (int y = button->getY() + 3; y < button->getBottom() - 3; ++y)
            for (int x : { button->getX() + 2, button->getRight() - 3 })
                EXPECT_EQ(image.getPixelAt(x, y), face) << x << "," << y;
    }
}

} // namespace
