/*
 * Opens real windows on the primary display, attaches WindowLimits to them, and checks two things:
 * the size hints read back through toldLimits, and the bounds the window ends up with. The first
 * test shows, moves and paints the window and pumps messages before it reads the hints. The second
 * makes no pointer events; it hands stretched rectangles straight to the window's constrainer and
 * compares the result with the display's user area.
 */
#include "common/WindowLimits.h"
#include "MessagePump.h"
#include "SizeHints.h"

#include <gtest/gtest.h>

namespace {

// A fixed window tells its one size, a resizable one its limits, the
// largest cut to the work area, and a window taller than the area is
// brought inside it. The hints hold after JUCE writes them again, as it
// places the window and as it first paints it.
TEST(WindowLimits, TheWindowManagerIsToldTheLimitsAndJuceKeepsThem)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const auto area = display->userArea;
    // 32768 a side stands for no upper limit: wherever a case gives it, the hints are expected to
    // carry the work area's own width or height instead.
    const juce::Point<int> unlimited(1 << 15, 1 << 15);
    struct Case {
        const char* name;
        bool resizable;
        juce::Point<int> opened, minimum, maximum;
        ToldLimits told;
        juce::Point<int> size;
    };
    const Case cases[] = {
        { "one size", false, { 600, 400 }, {}, {}, { { 600, 400 }, { 600, 400 } }, { 600, 400 } },
        { "resizable", true, { 600, 400 }, { 500, 300 }, { 700, unlimited.y },
          { { 500, 300 }, { 700, area.getHeight() } }, { 600, 400 } },
        { "taller than the screen", true, { 600, area.getHeight() + 200 }, { 500, 300 }, unlimited,
          { { 500, 300 }, { area.getWidth(), area.getHeight() } }, { 600, area.getHeight() } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::DocumentWindow window("limits", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        window.setResizable(c.resizable, false);
        // The size is set before the limits exist, so the third case starts 200 pixels taller than
        // the area and has to be brought down by what follows.
        window.centreWithSize(c.opened.x, c.opened.y);
        // Declared after the window, so it is destroyed first, while the window it was given is
        // still alive.
        auto limits = c.resizable ? std::make_unique<WindowLimits>(window, c.minimum, c.maximum)
                                  : std::make_unique<WindowLimits>(window);
        window.setVisible(true);
        EXPECT_EQ(window.getWidth(), c.size.x);
        EXPECT_EQ(window.getHeight(), c.size.y);
        EXPECT_TRUE(area.contains(window.getScreenBounds())) << window.getScreenBounds().toString();

        window.setTopLeftPosition(window.getX() + 10, window.getY());
        window.getPeer()->performAnyPendingRepaintsNow();
        pumpMessages();
        const auto told = toldLimits(window);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->minimum, c.told.minimum);
        EXPECT_EQ(told->maximum, c.told.maximum);
    }
}

// A drag of JUCE's frame past the work area stops at its edge.
TEST(WindowLimits, AFrameDraggedPastTheWorkAreaStopsAtItsEdge)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    juce::DocumentWindow window("limits", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    window.setResizable(true, false);
    window.centreWithSize(600, 400);
    WindowLimits limits(window, { 300, 200 }, { 1 << 15, 1 << 15 });
    window.setVisible(true);
    struct Case {
        const char* name;
        bool top, left, bottom, right;
        juce::Rectangle<int> asked;
    };
    const auto start = window.getBounds();
    // withLeft and withTop keep the opposite edges, so the second rectangle grows up and left, 300
    // pixels beyond the area, with its bottom right corner fixed.
    const Case cases[] = {
        { "bottom right", false, false, true, true, start.withSize(5000, 5000) },
        { "top left", true, true, false, false, start.withLeft(area.getX() - 300).withTop(area.getY() - 300) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rectangles were built from these bounds, so each drag has to begin there and not
        // where the previous one stopped.
        window.setBounds(start);
        window.getConstrainer()->setBoundsForComponent(&window, c.asked, c.top, c.left, c.bottom, c.right);
        EXPECT_TRUE(area.contains(window.getScreenBounds())) << window.getScreenBounds().toString();
        if (c.bottom)
            EXPECT_EQ(window.getScreenBounds().getBottomRight(), area.getBottomRight());
        else
            EXPECT_EQ(window.getScreenBounds().getPosition(), area.getPosition());
    }
}

} // namespace
