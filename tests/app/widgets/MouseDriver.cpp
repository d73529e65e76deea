#include "MouseDriver.h"

#include "MessagePump.h"
#include "common/XEventWake.h"

#include <gtest/gtest.h>

namespace {

// True when the component or one inside it takes the keys.
bool wantsKeys(const juce::Component& c)
{
    if (c.getWantsKeyboardFocus())
        return true;
    for (auto* child : c.getChildren())
        if (wantsKeys(*child))
            return true;
    return false;
}

} // namespace

MouseDriver::MouseDriver(juce::Component& targetToDrive) : target(targetToDrive), time(juce::Time::currentTimeMillis())
{
    target.addToDesktop(0);
    target.setVisible(true);
    // The active application's window, as under a user's pointer: JUCE's
    // popup menus close at once in a process that is not. The window takes
    // the focus itself (that fails only until the server has mapped it), and
    // the server's answer, a focus event, is waited for: JUCE gives the keys
    // to the window's first control when it comes, and one coming after the
    // test's first click would take them from what that click gave them to.
    // Events read while a request waits are read as the organ reads them.
    XEventWake::install();
    target.toFront(true);
    auto* peer = target.getPeer();
    const bool held = pumpMessagesUntil([&] {
        if (!juce::Process::isForegroundProcess() || !peer->isFocused()) {
            peer->grabFocus();
            return false;
        }
        return target.hasKeyboardFocus(true) || !wantsKeys(target);
    });
    jassert(held);
    if (!held)
        ADD_FAILURE() << "the window of " << target.getName() << " never had the keys";
}

MouseDriver::~MouseDriver()
{
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    target.removeFromDesktop();
    pumpMessages();
}

void MouseDriver::send(juce::Point<float> position, juce::ModifierKeys buttons)
{
    // Far apart in time, so no two clicks make a double click.
    time += 1000;
    auto* peer = target.getPeer();
    jassert(peer != nullptr);
    // Recorded as JUCE's X handler records a real press: a crossing event (a
    // window mapped or unmapped under the pointer) then leaves the buttons
    // held instead of letting them go.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags(buttons.getRawFlags()
                                                                              & juce::ModifierKeys::allMouseButtonModifiers);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void MouseDriver::press(juce::Point<float> position, juce::ModifierKeys buttons)
{
    send(position, {});  // the pointer arrives first
    held = buttons;
    send(position, held);
}

void MouseDriver::drag(juce::Point<float> position)
{
    send(position, held);
}

void MouseDriver::release(juce::Point<float> position)
{
    held = {};
    send(position, held);
}

void MouseDriver::click(juce::Point<float> position, juce::ModifierKeys buttons)
{
    press(position, buttons);
    release(position);
}
