// The order of the organ's windows on the screen, which the window model
// owns: each window of ours above the one it was opened from, in the order
// they were last used (shown, brought to the front, clicked); the modal ones
// above those, in their own order; and the menus, lists and tips that pass
// above everything. Without a window manager nothing else keeps it. Message
// thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class Scheduler;

class WindowOrder : private juce::MouseListener {
public:
    // lookForPassingWindows: the model's look at the desktop for windows that
    // came without it, before each restacking and after each click.
    WindowOrder(Scheduler& scheduler, std::function<void()> lookForPassingWindows);
    ~WindowOrder() override;

    // The window the others are kept above when nothing else opened them.
    void setMain(juce::Component* window);

    // A window of ours, clicks in it watched (only ours: a listener of the
    // whole desktop has JUCE look at the pointer ten times a second, moving
    // or not); unwatched, it is forgotten.
    void watch(juce::Component& window);
    void unwatch(juce::Component& window);

    // A window of ours shows above its owner, or hides; shown, it is the
    // latest used.
    void shows(juce::Component& window, juce::Component* owner);
    void hides(juce::Component* window);
    // The window comes after every other in the order they were last used.
    void used(juce::Component& window);

    // The windows of ours, the latest used last.
    std::vector<juce::Component*> byUse() const;

    // After JUCE's own handling of the event that caused it.
    void restackSoon();
    // JUCE's answer to a window it blocks coming to the front is to restack
    // the modal windows, the wrong way round; a busy manager may carry that
    // out only after we looked, so the stack is looked at again.
    void lookAgainLater();

private:
    struct Entry {
        juce::Component::SafePointer<juce::Component> window, owner;
        bool shown = false;
    };

    Entry* find(const juce::Component* window);
    void restack();
    void mouseDown(const juce::MouseEvent& e) override;
    // A list or a menu opened by the click.
    void mouseUp(const juce::MouseEvent&) override;

    Scheduler& scheduler;
    std::function<void()> lookForPassingWindows;
    std::vector<Entry> entries;  // in the order they were last used
    juce::Component::SafePointer<juce::Component> mainWindow;
    bool restackPosted = false;
    bool lookLaterPosted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WindowOrder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowOrder)
};
