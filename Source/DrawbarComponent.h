// One drawbar: a vertical slider 0..8 drawn as the drawbar picture of its
// colour, which rises 65 px from 0 (fully out) to 8 (pushed in), with its
// footage written below.
#pragma once

#include "PopupClicksIgnored.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DrawbarComponent : public PopupClicksIgnored<juce::Slider> {
public:
    DrawbarComponent(const juce::String& footage, bool isPedal);
    ~DrawbarComponent() override;

    void paint(juce::Graphics& g) override;

    // "black", "brown", "white" or "" (no picture) for a footage.
    static juce::String getColourForHarmonic(const juce::String& footage, bool isPedal);
    // The fill of the drawn substitute.
    static juce::Colour getDrawbarColour(const juce::String& footage, bool isPedal);
    // Where paint() puts the picture at the current value, in local pixels.
    juce::Rectangle<int> getPictureBounds() const;
    // Where the footage is written, and in which type: 10 points, or the one
    // smaller size at which every footage of a manual keeps clear of its
    // neighbours' in this width (one size, so the row reads evenly).
    juce::Rectangle<int> getFootageArea() const;
    juce::Font getFootageFont() const;

    juce::String footage;
    bool isPedal;
    juce::Image drawbarImage;
    // The picture's width when drawn 100 px high; the console lays the
    // drawbars side by side by it.
    float displayWidth = 10.0f;

private:
    void loadDrawbarImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DrawbarComponent)
};
