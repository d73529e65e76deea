// One of the console's modal dialog windows: at most one at a time. Closing
// hides it and ends its modal state at once; the window is deleted on the
// next turn of the message loop, and only if the slot still holds it, so a
// dialog's own Save or Cancel handler never deletes the dialog it runs in.
// The window's close button and Escape only hide it; the next open replaces it.
#pragma once

#include "HidingDialogWindow.h"

class ModalDialogSlot {
public:
    ModalDialogSlot() = default;
    ~ModalDialogSlot();

    // Brings a window that shows to the front; false when none shows.
    bool bringToFront();
    // Replaces any window by a new modal one that owns the content and is
    // sized to it (so every row of the content keeps its height), centred.
    void open(const juce::String& title, std::unique_ptr<juce::Component> content);
    void close();

    HidingDialogWindow* getWindow() const { return window.get(); }
    juce::Component* getContent() const { return window != nullptr ? window->getContentComponent() : nullptr; }

private:
    std::unique_ptr<HidingDialogWindow> window;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ModalDialogSlot)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalDialogSlot)
};
