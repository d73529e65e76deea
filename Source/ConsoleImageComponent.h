// The cabinet front drawn over the drawbars, switches and keyboards at 60 %:
// its lid, cheeks and rails hide what lies behind them, its window shows the
// controls. It never takes a click, so the controls under it stay usable.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ConsoleImageComponent : public juce::Component {
public:
    ConsoleImageComponent();
    ~ConsoleImageComponent() override;

    void paint(juce::Graphics& g) override;

    // Where the picture lands in the component; empty without a picture.
    juce::Rectangle<int> getPictureBounds() const;

    static constexpr float pictureScale = 0.6f;
    static constexpr int pictureTop = 30;

    juce::Image picture;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsoleImageComponent)
};
