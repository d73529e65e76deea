// A window's smallest and largest size, told to the window manager and kept
// by JUCE's own frame. Told nothing, a manager lets a window be shrunk until
// its controls cover each other, or grown past the screen; and JUCE writes
// the window's size hints afresh, with a place and a size only, each time it
// places the window, so they are told again after it.
//
// A window of one size tells that size as both. A resizable one is kept,
// with a manager's frame around it, inside its screen's work area: its
// largest size is cut to fit there, and a window standing out of the area is
// brought in (once its frame is known, too).
#pragma once

#include "WindowStacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

class WindowLimits : private juce::ComponentListener {
public:
    // The window as it is: a fixed window keeps its size, a resizable one
    // any size between the two given (and the work area's).
    WindowLimits(juce::ResizableWindow& window, juce::Point<int> minimum, juce::Point<int> maximum);
    // One size, the window's own now.
    explicit WindowLimits(juce::ResizableWindow& window);
    ~WindowLimits() override;

    // The bounds of a window of that frame, at the nearest size between the
    // two given that fits the work area with its frame, placed so the frame
    // stands inside the area (where it already does, it stays put).
    static juce::Rectangle<int> fitted(juce::Rectangle<int> bounds, WindowStacking::Frame frame,
                                       juce::Rectangle<int> workArea, juce::Point<int> minimum,
                                       juce::Point<int> maximum);

    // The limits as they stand for the window now.
    juce::Point<int> getMinimum() const { return minimumNow; }
    juce::Point<int> getMaximum() const { return maximumNow; }

private:
    // JUCE's frame and corner: no edge dragged past the work area.
    class Constrainer : public juce::ComponentBoundsConstrainer {
    public:
        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                         const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                         bool isStretchingBottom, bool isStretchingRight) override;

        WindowStacking::Frame frame;
    };

    void update();
    void forgetHandle();
    void componentMovedOrResized(juce::Component&, bool, bool) override { update(); }
    void componentVisibilityChanged(juce::Component&) override { update(); }
    void componentParentHierarchyChanged(juce::Component&) override { update(); }
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::ResizableWindow> window;
    const bool fixed;
    const juce::Point<int> minimum, maximum;
    juce::Point<int> minimumNow, maximumNow;
    Constrainer constrainer;
    juce::Point<int> lastAsked;
    void* handle = nullptr;  // the native window the limits were told for
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowLimits)
};
