// What the console's two knobs share: a rotary slider (drag up or right to
// raise it) from 1.2 pi to 2.8 pi clockwise from twelve o'clock, with its
// name written as its label in the top 15 px and the knob picture turned to
// the value below; without the picture a subclass draws its substitute.
#pragma once

#include "PopupClicksIgnored.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PictureKnob : public PopupClicksIgnored<juce::Slider> {
public:
    explicit PictureKnob(const juce::String& label);
    ~PictureKnob() override;

    void paint(juce::Graphics& g) override;
    // The label is the component's name: renaming the knob redraws it.
    void setName(const juce::String& newName) override
    {
        PopupClicksIgnored<juce::Slider>::setName(newName);
        repaint();
    }

    // The angle of the current value, radians clockwise from twelve o'clock.
    float getValueAngle() const;
    // The knob area below the label row, in local pixels.
    juce::Rectangle<int> getKnobArea() const;
    // The transform that draws the picture into the knob area at the current value.
    juce::AffineTransform getPictureTransform() const;

    static constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;
    static constexpr int labelHeight = 15;
    // The label's type size: 10 points, less where the name would not fit the knob's width.
    juce::Font getLabelFont() const;

    juce::Image knobImage;

protected:
    virtual void drawSubstitute(juce::Graphics& g, juce::Rectangle<int> knobArea) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PictureKnob)
};
