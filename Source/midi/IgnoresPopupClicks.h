// A learnable control must not move when it is right-clicked (the click
// opens its MIDI-learn menu instead). Wrapping a widget in this passes every
// popup-menu press, drag and release by it; mouse listeners, such as the
// console that opens the menu, still hear them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

template <typename Widget>
class IgnoresPopupClicks : public Widget {
public:
    using Widget::Widget;

    void mouseDown(const juce::MouseEvent& e) override
    {
        popupClick = e.mods.isPopupMenu();
        if (!popupClick)
            Widget::mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!popupClick)
            Widget::mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        if (!popupClick)
            Widget::mouseUp(e);
        popupClick = false;
    }
    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        if (!e.mods.isPopupMenu())
            Widget::mouseDoubleClick(e);
    }

private:
    bool popupClick = false;  // the press under way opened a menu
};
