/*
 * Limits a picture knob to whole steps from 0 to 5 and draws it from plain shapes in
 * drawSubstitute.
 */
#include "VibratoTypeKnob.h"

VibratoTypeKnob::VibratoTypeKnob(const juce::String& label) : PictureKnob(label)
{
    setRange(0.0, 5.0, 1.0);
    setValue(0.0, juce::dontSendNotification);
}

VibratoTypeKnob::~VibratoTypeKnob() = default;

void VibratoTypeKnob::drawSubstitute(juce::Graphics& g, juce::Rectangle<int> area)
{
    const float r = static_cast<float>(juce::jmin(area.getWidth() / 2, area.getHeight() / 2)) - 4.0f;
    // The 4 pixel margin uses up an area under 10 pixels, so nothing is drawn.
    if (r <= 0.0f)
        return;
    const float cx = static_cast<float>(area.getX() + area.getWidth() / 2);
    const float cy = static_cast<float>(area.getY() + area.getHeight() / 2);
    const auto disc = juce::Rectangle<float>(cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour(juce::Colour(0xff555555));
    g.fillEllipse(disc);
    g.setColour(juce::Colour(0xff808080));
    g.drawEllipse(disc, 1.0f);

    const float angle = getValueAngle();
    juce::Path pie;
    pie.addPieSegment(disc, startAngle, angle, 0.0f);
    g.setColour(findColour(rotarySliderFillColourId));
    g.fillPath(pie);

    juce::Path pointer;
    // Built around the origin pointing up, then turned and only afterwards moved to the centre.
    // With r at 20 it reaches from 10 to 18 pixels out.
    pointer.addRectangle(-0.1f * r, -0.9f * r, 0.2f * r, 0.4f * r);
    g.setColour(findColour(thumbColourId));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}
