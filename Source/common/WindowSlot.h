// At most one window of a kind, a window of the window model (Windows.h)
// opened from the front window. A window that shows is brought to the front;
// a hidden one is deleted before its successor is built, so the new window
// starts from whatever the old one handed on as it went. A window closed from
// its own callback is deleted on a later turn of the message loop, and only
// if the slot still holds it then.
#pragma once

#include "Windows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

template <class Window>
class WindowSlot {
public:
    WindowSlot() = default;

    // True when a window shows: it is brought to the front. Otherwise any
    // hidden window, which runs none of its own code any more, is deleted now.
    bool bringToFrontOrClear()
    {
        if (window != nullptr && window->isVisible()) {
            Windows::bringToFront(*window);
            return true;
        }
        window.reset();
        return false;
    }

    // Holds the new window, in place of any other, and opens it.
    Window& open(std::unique_ptr<Window> newWindow, Windows::Options options = {})
    {
        window = std::move(newWindow);
        Windows::open(*window, std::move(options));
        return *window;
    }

    void reset() { window.reset(); }

    // A call that deletes this window if the slot still holds it when the
    // call runs; it may run after the slot and the window are gone.
    std::function<void()> deleterFor(Window& closing)
    {
        return [self = juce::WeakReference<WindowSlot>(this), safe = juce::Component::SafePointer<Window>(&closing)] {
            // A later open may have replaced the window this was made for.
            if (self != nullptr && safe != nullptr && self->window.get() == safe.getComponent())
                self->window.reset();
        };
    }

    // Posts the deletion of the window held now.
    void deleteLater()
    {
        if (window != nullptr)
            juce::MessageManager::callAsync(deleterFor(*window));
    }

    Window* get() const { return window.get(); }

private:
    std::unique_ptr<Window> window;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WindowSlot)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowSlot)
};
