// One of the console's modal dialog windows: at most one at a time. Closing
// hides it and ends its modal state at once; the window is deleted on the
// next turn of the message loop, and only if the slot still holds it, so a
// dialog's own Save or Cancel handler never deletes the dialog it runs in.
// The window's close button and Escape only hide it; the next open replaces it.
#pragma once

#include "HidingDialogWindow.h"
#include "common/WindowSlot.h"

#include <optional>

class ModalDialogSlot {
public:
    ModalDialogSlot() = default;
    ~ModalDialogSlot();

    // True when a window shows: it is brought to the front. Otherwise a hidden
    // one is deleted now, before the caller builds the next content.
    bool bringToFrontOrClear() { return slot.bringToFrontOrClear(); }
    // Replaces any window by a new modal one that owns the content and is
    // sized to it (so every row of the content keeps its height), centred.
    void open(const juce::String& title, std::unique_ptr<juce::Component> content);
    // The same, in a resizable window of the size given.
    void openResizable(const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height);
    void close();

    HidingDialogWindow* getWindow() const { return slot.get(); }
    juce::Component* getContent() const { return slot.get() != nullptr ? slot.get()->getContentComponent() : nullptr; }

private:
    // No size: fixed and sized to the content.
    void openSized(const juce::String& title, std::unique_ptr<juce::Component> content,
                   std::optional<juce::Point<int>> resizableSize);

    WindowSlot<HidingDialogWindow> slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalDialogSlot)
};
