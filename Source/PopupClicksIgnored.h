// A right click (popup-menu click) on a console control opens the MIDI-learn
// menu through the console, which listens to the control's mouse events; the
// control itself must not move. This wrapper drops the whole popup gesture
// (press, drags, release, double click) before the base class sees it.
// Mouse listeners still receive every event: JUCE calls them after the
// component's own handler, whatever it does.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

template <class Base>
class PopupClicksIgnored : public Base {
public:
    using Base::Base;

    void mouseDown(const juce::MouseEvent& e) override
    {
        isPopupGesture = e.mods.isPopupMenu();
        if (!isPopupGesture)
            Base::mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!isPopupGesture)
            Base::mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        if (!isPopupGesture)
            Base::mouseUp(e);
        isPopupGesture = false;
    }
    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        if (!e.mods.isPopupMenu())
            Base::mouseDoubleClick(e);
    }

private:
    bool isPopupGesture = false;
};
