// The console's power lamp and, while the organ cannot sound, the line that
// says why: the lamp is lit green while the sound can play and dark red while
// it cannot, and only then does the line show. A key pressed meanwhile has
// the line stand out until the owner calls settle(). Takes no click.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SoundStatus : public juce::Component {
public:
    SoundStatus();
    ~SoundStatus() override;

    // Silent with the line that says so; sounding clears the line.
    void showSilent(const juce::String& line);
    void showSounding();
    // A key pressed while silent: the line says so and stands out, until
    // settle() brings back the silent line.
    void standOut(const juce::String& line);
    void settle();

    bool isSilent() const { return silent; }
    bool isStandingOut() const { return standingOut; }
    const juce::Label& getLine() const { return line; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int lampSize = 12;

private:
    void setLine(const juce::String& text, bool standsOut);

    juce::Label line;
    juce::String silentLine;
    bool silent = false;
    bool standingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SoundStatus)
};
