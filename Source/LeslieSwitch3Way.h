// The rotary-speed switch: three segments STOP, SLOW, FAST. A left click on
// another segment moves it and reports the new position; the console also
// writes `position` directly (keys, learned values, remote, snapshot) and
// repaints, which reports nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LeslieSwitch3Way : public juce::Component {
public:
    enum Position { Stop = 0, Slow = 1, Fast = 2 };

    LeslieSwitch3Way();
    ~LeslieSwitch3Way() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The position a click at local x selects.
    Position getPositionAt(float x) const;

    std::function<void(Position)> onPositionChanged;
    Position position = Stop;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LeslieSwitch3Way)
};
