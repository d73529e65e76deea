// Owns one AlertWindow that runs modally without blocking. The result runs
// while the window still exists; the window is then hidden and deleted on
// the next loop turn, and only if this holder still holds that same window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AlertDialogHolder {
public:
    using ResultHandler = std::function<void(juce::AlertWindow&, int result)>;

    AlertDialogHolder() = default;
    ~AlertDialogHolder();

    // Replaces (and deletes) a window still shown.
    void show(std::unique_ptr<juce::AlertWindow> window, ResultHandler onResult);
    juce::AlertWindow* getWindow() const { return window.get(); }

private:
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AlertDialogHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AlertDialogHolder)
};
