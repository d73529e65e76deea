// The overlay shown over the whole console while a control is being
// learned: it names the control, blinks its frame, swallows clicks and
// offers to cancel (its button or Escape). It never ends learning in the
// learn manager itself: cancelling goes through onCancel.
//
// While it learns, Escape cancels from whichever window of the organ has the
// keyboard (the popup menu that started learning, or another window, may keep
// it from the overlay), and the organ's other windows step aside until
// learning ends, so nothing covers the overlay and its Cancel.
#pragma once

#include "common/Scheduler.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiLearnComponent : public juce::Component, private juce::KeyListener {
public:
    static constexpr int blinkIntervalMs = 500;

    explicit MidiLearnComponent(Scheduler& scheduler = Scheduler::system());
    ~MidiLearnComponent() override;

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
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void takeTheFront();
    void giveBackTheFront();

    Scheduler& scheduler;
    juce::String learningName;
    bool learning = false;
    bool blinkOn = false;
    int blinkGeneration = 0;  // a blink scheduled for an earlier learning does nothing
    juce::TextButton cancelButton { "Cancel (Esc)" };
    // Windows Escape is listened for in: the console's and those that
    // stepped aside while learning.
    std::vector<juce::Component::SafePointer<juce::Component>> listenedWindows;
    // What had the keys as learning started (the manual, or the controls
    // window's Learn button): it has them again once learning ends.
    juce::Component::SafePointer<juce::Component> hadTheKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnComponent)
};
