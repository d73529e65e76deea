/*
 * Draws a dimmed layer with a ring, a turning arc, a title and, when set, a status line and
 * progress bar, all placed from the centre of the local bounds. Painting reads the public fields
 * afresh, so a change to them shows only after a repaint. Each timer tick moves the arc's angle on
 * and repaints just the square around it; the arc stands still until startTimer is called on the
 * overlay.
 */
#include "LoadingOverlay.h"

namespace {
const juce::Colour dimming { 0xcc000000 };
const juce::Colour track { 0xff3a3a3a };
const juce::Colour accent { 0xff00aaff };
const juce::Colour statusText { 0xffaaaaaa };
constexpr float arcLength = 2.3561945f;  // three eighths of a turn
constexpr float spinnerStep = 0.15f;     // per tick: 4.5 rad/s at 30 Hz
} // namespace

LoadingOverlay::LoadingOverlay()
{
    // The dimming colour is translucent (alpha 0xcc, 80%), so JUCE has to paint what lies beneath
    // first.
    setOpaque(false);
    setInterceptsMouseClicks(true, true);
}

LoadingOverlay::~LoadingOverlay() { stopTimer(); }

juce::Rectangle<float> LoadingOverlay::spinnerCircle() const
{
    const auto area = getLocalBounds();
    const int cx = area.getX() + area.getWidth() / 2;
    const int cy = area.getY() + area.getHeight() / 2;
    // In an 800 by 600 overlay the centre is (400, 300) and the circle spans 370..430 by 210..270,
    // ending 30 px above the title's row.
    return { float(cx - 30), float(cy - 90), 60.0f, 60.0f };
}

juce::Rectangle<int> LoadingOverlay::getSpinnerArea() const
{
    // The circle and its four-pixel stroke, which straddles the edge.
    return spinnerCircle().expanded(3.0f).getSmallestIntegerContainer();
}

void LoadingOverlay::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds();
    const int cx = area.getX() + area.getWidth() / 2;
    const int cy = area.getY() + area.getHeight() / 2;

    g.fillAll(dimming);

    const auto circle = spinnerCircle();
    g.setColour(track);
    g.drawEllipse(circle, 4.0f);
    juce::Path arc;
    arc.addCentredArc(circle.getCentreX(), circle.getCentreY(), 30.0f, 30.0f, 0.0f, spinnerAngle,
                      spinnerAngle + arcLength, true);
    g.setColour(accent);
    g.strokePath(arc, juce::PathStrokeType(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(18.0f, juce::Font::bold));
    g.drawText(title, area.getX(), cy, area.getWidth(), 30, juce::Justification::centred, true);

    if (status.isNotEmpty()) {
        g.setColour(statusText);
        g.setFont(juce::Font(14.0f));
        g.drawText(status, area.getX(), cy + 35, area.getWidth(), 25, juce::Justification::centred, true);
    }

    if (showProgress) {
        const juce::Rectangle<float> bar(float(cx - 100), float(cy + 70), 200.0f, 6.0f);
        g.setColour(track);
        g.fillRoundedRectangle(bar, 3.0f);
        g.setColour(accent);
        // Clamping keeps the fill inside the track: 0.25 fills 50 px, and 1.7 fills no more than
        // the full 200.
        g.fillRoundedRectangle(bar.withWidth(200.0f * juce::jlimit(0.0f, 1.0f, progress)), 3.0f);
    }
}

void LoadingOverlay::timerCallback()
{
    spinnerAngle += spinnerStep;
    // Subtracting a turn instead of restarting at zero keeps the overshoot, so the motion stays
    // even: 6.30 becomes about 0.017.
    if (spinnerAngle > juce::MathConstants<float>::twoPi)
        spinnerAngle -= juce::MathConstants<float>::twoPi;
    // Only the arc turns: the dimmed console beneath, redrawn with every
    // repaint of the overlay, stays as it was.
    repaint(getSpinnerArea());
}
