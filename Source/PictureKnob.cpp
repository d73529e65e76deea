/*
 * Draws a rotary slider as a label row with a picture below it, turned to the current value. Font,
 * area and transform are worked out at each paint, so a new size, name or value needs no cached
 * state updated. When the picture is invalid, painting hands the same area to the subclass's
 * drawSubstitute.
 */
#include "PictureKnob.h"

#include "BuiltInImages.h"
#include "common/FittedText.h"

PictureKnob::PictureKnob(const juce::String& label) : knobImage(BuiltInImages::get(BuiltInImages::Picture::knob))
{
    setName(label);
    setSliderStyle(RotaryHorizontalVerticalDrag);
    setTextBoxStyle(NoTextBox, true, 0, 0);
    setColour(rotarySliderFillColourId, juce::Colour(0xffffa500));
    setColour(thumbColourId, juce::Colour(0xffc0c0c0));
    // The last argument stops a drag at either end instead of letting it wrap round.
    setRotaryParameters(startAngle, endAngle, true);
}

PictureKnob::~PictureKnob() = default;

float PictureKnob::getValueAngle() const
{
    // The range must not be empty, as its length is the divisor. With 0..127, value 64 gives about
    // 0.504 and an angle near 2.006 pi, almost upright.
    const auto n = static_cast<float>((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
    return startAngle + n * (endAngle - startAngle);
}

juce::Rectangle<int> PictureKnob::getKnobArea() const
{
    // A knob less than 15 px high gives its whole height to the label and leaves an empty area.
    return getLocalBounds().withTrimmedTop(juce::jmin(labelHeight, getHeight()));
}

juce::AffineTransform PictureKnob::getPictureTransform() const
{
    const auto area = getKnobArea();
    const float size = static_cast<float>(juce::jmin(area.getWidth(), area.getHeight()));
    const float cx = static_cast<float>(area.getX() + area.getWidth() / 2);
    const float cy = static_cast<float>(area.getY() + area.getHeight() / 2);
    const float picW = static_cast<float>(knobImage.getWidth());
    const float picH = static_cast<float>(knobImage.getHeight());
    // The order matters: turn about the picture's own centre, scale, then move that centre to (cx,
    // cy). The scale comes from the width alone, which suits a square picture: 100 px into 50
    // gives 0.5.
    return juce::AffineTransform::rotation(getValueAngle(), picW * 0.5f, picH * 0.5f)
        .scaled(size / picW)
        .translated(cx - size * 0.5f, cy - size * 0.5f);
}

juce::Font PictureKnob::getLabelFont() const
{
    return FittedText::fontFor(getName(), 10.0f, static_cast<float>(getWidth() - 2));
}

void PictureKnob::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.setFont(getLabelFont());
    g.drawText(getName(), getLocalBounds().withHeight(juce::jmin(labelHeight, getHeight())),
               juce::Justification::centred, false);

    if (knobImage.isValid()) {
        g.setOpacity(1.0f);
        g.drawImageTransformed(knobImage, getPictureTransform());
    } else {
        drawSubstitute(g, getKnobArea());
    }
}
