// The overlay shown over the whole console while a control is being
// learned: it names the control, blinks its frame, swallows clicks and
// offers to cancel (its button or Escape). It never ends learning in the
// learn manager itself: cancelling goes through onCancel.
#pragma once

#include "Scheduler.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiLearnComponent : public juce::Component {
public:
    static constexpr int blinkIntervalMs = 500;

    explicit MidiLearnComponent(Scheduler& scheduler = Scheduler::system());

    // Message thread: the user cancelled; the overlay has hidden itself already.
    std::function<void()> onCancel;

    void startLearning(const juce::String& name);
    // Hides everything and lets clicks through; does not call onCancel.
    void stopLearning();

    bool isLearning() const { return learning; }
    const juce::String& getLearningName() const { return learningName; }
    bool isBlinkOn() const { return blinkOn; }

    void mouseDown(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    void cancel();
    void scheduleBlink();

    Scheduler& scheduler;
    juce::String learningName;
    bool learning = false;
    bool blinkOn = false;
    int blinkGeneration = 0;  // a blink scheduled for an earlier learning does nothing
    juce::TextButton cancelButton { "Cancel (Esc)" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnComponent)
};
