// Where the keys go among the organ's windows. One request at a time asks for
// them: a manager may focus a window only after it mapped it, and one whose
// focus follows the pointer gives the keys to the window under it when a menu
// or a box closes there, so the request asks again for a while. A click
// meanwhile chose where the keys go; once the window had them, another
// program that took them keeps them. Also what had the keys last in each
// window, which is where they go back to. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Scheduler;

class WindowFocus {
public:
    static constexpr int tryEveryMs = 20;
    static constexpr int defaultTries = 150;  // 3 s

    explicit WindowFocus(Scheduler& scheduler);
    ~WindowFocus();

    // The keys to target, now and at each later try. The latest request ends
    // the one before, so two never pull the keys back and forth. held: the
    // keys are ours already, and another program that takes them keeps them.
    void ask(juce::Component& target, int tries = defaultTries, bool held = false);

    // The component a request still asks the keys for, while it shows and no
    // click chose otherwise.
    juce::Component* askedFor() const;

    // JUCE moved the keys inside a window (its answer to the system focusing
    // the window gives them to what had them when it last lost them): while a
    // request asks for them elsewhere in that window and no click chose
    // otherwise, they go there. Otherwise the move is remembered.
    void keysMoved(juce::Component* focused);

    // The keys are with this component now: remembered as the last to have
    // them in its window.
    void remember(juce::Component* focused);

    // A key reached a window. One the asked control left to its window, Tab
    // moving on to the next field say, is the musician's choice: the request
    // ends. Keys typed before the control had them end nothing.
    void keyReached(juce::Component& window);

    // The keys, given to a window itself, go on to the control a request asks
    // them for there, else what had them last in it, else its content when
    // that takes them. True when they moved.
    bool passOnInside(juce::Component& window);

    // What had the keys last in a window, while it shows.
    juce::Component* lastIn(const juce::Component* window) const;
    // The windows in the order they last had the keys, the latest last.
    std::vector<juce::Component*> windowsByLastUse() const;

    // True while a request brings its window to the front itself.
    bool isRaising() const { return raising; }

    // True while the keys are in a window of another program.
    static bool anotherProgramHasTheKeys();

private:
    struct Request {
        juce::Component::SafePointer<juce::Component> target;
        int number = 0;
        int clicks = 0;  // the presses of a mouse button when it was made
        bool held = false;
    };

    bool tryOnce(Request& request);
    void keepAsking(Request request, int triesLeft);
    bool isRunning(const Request& request) const { return request.number == running && running != 0; }

    struct LastFocus {
        juce::Component::SafePointer<juce::Component> window, focused;
    };

    Scheduler& scheduler;
    Request latest;
    int running = 0;  // the latest request's number while it asks, else 0
    bool raising = false;
    std::vector<LastFocus> lastFocused;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WindowFocus)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowFocus)
};
