#include "ServerKeymap.h"

#include <X11/Xlib.h>

// JUCE's connection, and the table of the Xlib calls it makes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

// A connection of our own for the looks while a key is held: they need not
// keep step with JUCE's events.
Display* connection()
{
    struct Closer {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    static const std::unique_ptr<Display, Closer> display(XOpenDisplay(nullptr));
    return display.get();
}

Display* juceConnection()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

// By JUCE's map of the keyboard, which it renews as the layout changes and
// reads its own key events by: a map of our own, read once, would look at
// another key than the one pressed after a change, and cut its note.
int keyCodeOf(unsigned char character)
{
    auto* juceDisplay = juceConnection();
    if (juceDisplay == nullptr)
        return XKeysymToKeycode(connection(), static_cast<KeySym>(character));
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xKeysymToKeycode(juceDisplay, static_cast<KeySym>(character));
}

// X's codes of the key events (its name for a press is JUCE's class here).
constexpr int keyPressEvent = 2, keyReleaseEvent = 3;

// One bit per key code.
using KeyBits = std::array<char, 32>;
bool isSet(const KeyBits& bits, unsigned code) { return (bits[code >> 3] & (1 << (code & 7))) != 0; }
void set(KeyBits& bits, unsigned code) { bits[code >> 3] = static_cast<char>(bits[code >> 3] | (1 << (code & 7))); }
void clear(KeyBits& bits, unsigned code) { bits[code >> 3] = static_cast<char>(bits[code >> 3] & ~(1 << (code & 7))); }

// Each key whose first event in the queue is a press is taken out of the
// map. A key repeating while held sends a release first, and stays.
struct QueueScan {
    KeyBits seen {};
    KeyBits* down;

    static Bool look(Display*, XEvent* event, XPointer self)
    {
        auto& scan = *reinterpret_cast<QueueScan*>(self);
        const auto code = event->xkey.keycode;
        if ((event->type != keyPressEvent && event->type != keyReleaseEvent) || code >= 256 || isSet(scan.seen, code))
            return False;
        set(scan.seen, code);
        if (event->type == keyPressEvent)
            clear(*scan.down, code);
        return False;  // nothing is taken from the queue
    }
};

// The key event JUCE took from its queue last: it handles each event as it
// takes it.
struct KeyEvent {
    int type = 0;
    unsigned code = 0;
    std::uint32_t time = 0;
};
KeyEvent& lastKeyEvent()
{
    static KeyEvent event;
    return event;
}

using NextEvent = int (*)(Display*, XEvent*);
NextEvent& originalNextEvent()
{
    static NextEvent original = nullptr;
    return original;
}

int nextEventNoted(Display* d, XEvent* event)
{
    const int result = originalNextEvent()(d, event);
    if (event->type == keyPressEvent || event->type == keyReleaseEvent)
        lastKeyEvent() = { event->type, event->xkey.keycode, static_cast<std::uint32_t>(event->xkey.time) };
    return result;
}

} // namespace

void ServerKeymap::watchKeyEvents()
{
    // JUCE takes every event it handles through this entry of its table.
    auto* symbols = juce::X11Symbols::getInstance();
    if (originalNextEvent() != nullptr || symbols->xNextEvent == nullptr)
        return;
    originalNextEvent() = symbols->xNextEvent;
    symbols->xNextEvent = nextEventNoted;
}

std::optional<std::uint32_t> ServerKeymap::timeOfKeyEventHandled(char character, bool down)
{
    const auto& event = lastKeyEvent();
    const auto c = static_cast<unsigned char>(character);
    if (originalNextEvent() == nullptr || c < 0x20 || c >= 0x7f
        || event.type != (down ? keyPressEvent : keyReleaseEvent)
        || event.code != static_cast<unsigned>(keyCodeOf(c)))
        return std::nullopt;
    return event.time;
}

std::optional<ServerKeymap> ServerKeymap::read()
{
    auto* d = connection();
    if (d == nullptr)
        return std::nullopt;
    ServerKeymap map;
    if (XQueryKeymap(d, map.keys.data()) == 0)
        return std::nullopt;
    return map;
}

std::optional<ServerKeymap> ServerKeymap::readWithoutPressesOnTheirWay()
{
    auto* d = juceConnection();
    if (d == nullptr)
        return read();
    ServerKeymap map;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (XQueryKeymap(d, map.keys.data()) == 0)
        return std::nullopt;
    QueueScan scan { {}, &map.keys };
    XEvent none;
    XCheckIfEvent(d, &none, QueueScan::look, reinterpret_cast<XPointer>(&scan));
    return map;
}

bool ServerKeymap::isDown(char character) const
{
    const auto c = static_cast<unsigned char>(character);
    if (c < 0x20 || c >= 0x7f)
        return false;
    const int code = keyCodeOf(c);
    if (code <= 0 || code >= 256)
        return false;
    return isSet(keys, static_cast<unsigned>(code));
}
