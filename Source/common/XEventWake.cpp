#include "XEventWake.h"

// JUCE's connection to the X server, and its reading of it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

// Xlib's interface for extensions: its conversion of each event it reads.
#include <X11/Xlibint.h>

#include <array>
#include <atomic>

namespace XEventWake {

namespace {

using Convert = Bool (*)(Display*, XEvent*, xEvent*);

// The codes of events: 0 and 1 are errors and replies, and the top bit of
// the byte marks an event another client sent.
constexpr int firstEventCode = 2;
constexpr int numEventCodes = 128;

std::array<Convert, numEventCodes>& originals()
{
    static std::array<Convert, numEventCodes> converters {};
    return converters;
}

Display*& watched()
{
    static Display* display = nullptr;
    return display;
}

// JUCE's connection while it is still the one watched.
Display* watchedConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    return display != nullptr && display == watched() ? display : nullptr;
}

std::atomic<bool>& readPosted()
{
    static std::atomic<bool> posted { false };
    return posted;
}

// From the message loop: what JUCE's own reading of the socket has not
// taken yet is read now, as the socket's data would have had it read.
void readWhatWaits()
{
    readPosted() = false;
    auto* display = watchedConnection();
    if (display != nullptr && XEventsQueued(display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
}

// Called by Xlib, with the connection locked, as it queues an event: the
// event may have been read while a request waited for its reply. JUCE's own
// reading comes here too, so each of its turns is followed by one look that
// finds nothing.
Bool convert(Display* display, XEvent* event, xEvent* wire)
{
    const Bool queued = originals()[static_cast<size_t>(wire->u.u.type & 0x7f)](display, event, wire);
    if (queued && !readPosted().exchange(true) && !juce::MessageManager::callAsync(readWhatWaits))
        readPosted() = false;
    return queued;
}

} // namespace

void install()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || display == watched())
        return;
    XLockDisplay(display);
    watched() = display;
    // Each original is kept before the hook replaces it: a read already under
    // way may call the hook at once.
    for (int code = firstEventCode; code < numEventCodes; ++code) {
        originals()[static_cast<size_t>(code)] = display->event_vec[code];
        XESetWireToEvent(display, code, convert);
    }
    XUnlockDisplay(display);
}

} // namespace XEventWake
