// One of the console's modal dialog windows: at most one at a time. Closing
// hides it and ends its modal state at once; the window is deleted on the
// next turn of the message loop, and only if the slot still holds it, so a
// dialog's own Save or Cancel handler never deletes the dialog it runs in.
// The window's close button and Escape only hide it; the next open replaces it.
#pragma once

#include "HidingDialogWindow.h"
#include "common/WindowSlot.h"

class ModalDialogSlot {
public:
    ModalDialogSlot() = default;
    ~ModalDialogSlot();

    // True when a window shows: it is brought to the front. Otherwise a hidden
    // one is deleted now, before the caller builds the next content.
    bool bringToFrontOrClear() { return slot.bringToFrontOrClear(); }
    // Replaces any window by a new modal one that owns the content, centred
    // at the size given, its title bar and frame included: the content takes
    // the room left inside.
    void open(const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height);
    // The same, in a resizable window.
    void openResizable(const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height);
    void close();

    HidingDialogWindow* getWindow() const { return slot.get(); }
    juce::Component* getContent() const { return slot.get() != nullptr ? slot.get()->getContentComponent() : nullptr; }

private:
    void openSized(const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height,
                   bool resizable);

    WindowSlot<HidingDialogWindow> slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalDialogSlot)
};
