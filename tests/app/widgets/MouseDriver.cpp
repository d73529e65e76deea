#include "MouseDriver.h"

#include "MessagePump.h"

#include <X11/Xlib.h>

#include <thread>

namespace {
// JUCE 7.0.5 looks the window-manager atoms up without creating them and uses
// WM_PROTOCOLS and WM_STATE unchecked, so on a bare X server (Xvfb, no window
// manager has made them yet) its first window dies of BadAtom. A window
// manager would have made them; this connection does, before JUCE's first
// look-up, and stays open so the server keeps them.
struct WindowManagerAtoms {
    Display* display = XOpenDisplay(nullptr);
    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;
        for (const char* name :
             { "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "_NET_WM_PING" })
            XInternAtom(display, name, False);
        XSync(display, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
} windowManagerAtoms;
}  // namespace

MouseDriver::MouseDriver(juce::Component& targetToDrive) : target(targetToDrive), time(juce::Time::currentTimeMillis())
{
    target.addToDesktop(0);
    target.setVisible(true);
    // The active application's window, as under a user's pointer: JUCE's
    // popup menus close at once in a process that is not. Other tests on the
    // same display take the focus too, so wait (bounded) for ours.
    target.toFront(true);
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    while (!juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() < giveUp) {
        pumpMessages();
        std::this_thread::yield();
    }
}

MouseDriver::~MouseDriver()
{
    target.removeFromDesktop();
    pumpMessages();
}

void MouseDriver::send(juce::Point<float> position, juce::ModifierKeys buttons)
{
    // Far apart in time, so no two clicks make a double click.
    time += 1000;
    auto* peer = target.getPeer();
    jassert(peer != nullptr);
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
