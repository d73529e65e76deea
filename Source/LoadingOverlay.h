// A dimmed layer over the whole console with a turning arc, a title, a status
// line and a progress bar. It swallows every mouse click while visible; its
// owner writes the fields, repaints, shows and hides it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LoadingOverlay : public juce::Component, public juce::Timer {
public:
    LoadingOverlay();
    ~LoadingOverlay() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    juce::String title = "Loading...";
    juce::String status;
    float progress = 0.0f;      // 0..1, the filled share of the bar
    float spinnerAngle = 0.0f;  // radians clockwise from twelve o'clock
    bool showProgress = false;

    // What a tick of the spinner repaints.
    juce::Rectangle<int> getSpinnerArea() const;

private:
    juce::Rectangle<float> spinnerCircle() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoadingOverlay)
};
