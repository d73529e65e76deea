/*
 * Draws three segments and turns the x of a click into one of them. The only state is position: a
 * click stores it and asks for a repaint, and paint() lights the segment whose index equals it, so
 * the order of the names must match the enum.
 */
#include "LeslieSwitch3Way.h"

LeslieSwitch3Way::LeslieSwitch3Way() = default;

LeslieSwitch3Way::~LeslieSwitch3Way() = default;

LeslieSwitch3Way::Position LeslieSwitch3Way::getPositionAt(float x) const
{
    // At width 90, x below 30 is Stop, 30 up to 60 is Slow, and 60 onwards is Fast.
    const float w = static_cast<float>(getWidth());
    if (x < w / 3.0f)
        return Stop;
    if (x < 2.0f * w / 3.0f)
        return Slow;
    return Fast;
}

void LeslieSwitch3Way::mouseDown(const juce::MouseEvent& e)
{
    // A popup click belongs to the console's learn menu.
    if (e.mods.isPopupMenu())
        return;
    const auto clicked = getPositionAt(e.position.x);
    if (clicked == position)
        return;
    // Stored before the callback, which thus already finds the new position.
    position = clicked;
    repaint();
    if (onPositionChanged)
        onPositionChanged(clicked);
}

void LeslieSwitch3Way::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(juce::Colour(0xff555555));
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);

    const int s1 = juce::jmin(w, w / 3);
    const int s2 = juce::jmin(w - s1, w / 3);
    // The last segment takes the rounding remainder: 100 splits into 33, 33 and 34.
    const int widths[3] = { s1, s2, w - s1 - s2 };
    const char* const names[3] = { "STOP", "SLOW", "FAST" };
    g.setFont(juce::Font(9.0f));
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const juce::Rectangle<int> segment(x + 1, 1, juce::jmax(0, widths[i] - 2), juce::jmax(0, h - 2));
        g.setColour(i == position ? juce::Colour(0xff90ee90) : juce::Colours::white);
        g.fillRect(segment);
        g.setColour(juce::Colours::black);
        g.drawText(names[i], segment, juce::Justification::centred, false);
        x += widths[i];
    }
}
