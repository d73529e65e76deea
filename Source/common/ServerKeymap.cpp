#include "ServerKeymap.h"

#include <X11/Xlib.h>

// JUCE's connection, and the table of the Xlib calls it makes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

// A connection of our own: JUCE's is locked by its event reading, and a
// reply awaited on it would queue the events sent ahead of it.
Display* connection()
{
    struct Closer {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    static const std::unique_ptr<Display, Closer> display(XOpenDisplay(nullptr));
    return display.get();
}

// By JUCE's map of the keyboard, which it renews as the layout changes and
// reads its own key events by: a map of our own, read once, would look at
// another key than the one pressed after a change, and cut its note.
int keyCodeOf(unsigned char character)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* juceDisplay = system != nullptr ? system->getDisplay() : nullptr;
    if (juceDisplay == nullptr)
        return XKeysymToKeycode(connection(), static_cast<KeySym>(character));
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xKeysymToKeycode(juceDisplay, static_cast<KeySym>(character));
}

} // namespace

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

bool ServerKeymap::isDown(char character) const
{
    const auto c = static_cast<unsigned char>(character);
    if (c < 0x20 || c >= 0x7f)
        return false;
    const int code = keyCodeOf(c);
    if (code <= 0 || code >= 256)
        return false;
    return (keys[static_cast<size_t>(code >> 3)] & (1 << (code & 7))) != 0;
}
