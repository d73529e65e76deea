#include "MouseDriver.h"

#include "MessagePump.h"

#include <X11/Xlib.h>

#include <thread>


MouseDriver::MouseDriver(juce::Component& targetToDrive) : target(targetToDrive), time(juce::Time::currentTimeMillis())
{
    target.addToDesktop(0);
    target.setVisible(true);
    // The active application's window, as under a user's pointer: JUCE's
    // popup menus close at once in a process that is not. Rather than wait
    // for a focus event that another test on the same display may take
    // first, the window takes the focus itself; that fails only until the
    // server has mapped it.
    target.toFront(true);
    auto* peer = target.getPeer();
    for (int attempt = 0; attempt < 1000 && !juce::Process::isForegroundProcess(); ++attempt) {
        pumpMessages();
        peer->grabFocus();
        if (!juce::Process::isForegroundProcess())
            std::this_thread::yield();
    }
    jassert(juce::Process::isForegroundProcess());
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
