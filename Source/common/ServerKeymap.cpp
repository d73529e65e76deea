#include "ServerKeymap.h"

#include <X11/Xlib.h>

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

// Key codes of the Latin-1 characters, looked up once: the keyboard's layout
// is taken as fixed while the organ runs.
const std::array<unsigned char, 128>& latinKeyCodes(Display* d)
{
    static const auto codes = [d] {
        std::array<unsigned char, 128> table {};
        for (int c = 0x20; c < 0x7f; ++c)
            table[static_cast<size_t>(c)] = static_cast<unsigned char>(XKeysymToKeycode(d, static_cast<KeySym>(c)));
        return table;
    }();
    return codes;
}

} // namespace

std::optional<ServerKeymap> ServerKeymap::read()
{
    auto* d = connection();
    if (d == nullptr)
        return std::nullopt;
    ServerKeymap map;
    map.keyCodes = latinKeyCodes(d);
    if (XQueryKeymap(d, map.keys.data()) == 0)
        return std::nullopt;
    return map;
}

bool ServerKeymap::isDown(char character) const
{
    const auto c = static_cast<unsigned char>(character);
    if (c >= keyCodes.size() || keyCodes[c] == 0)
        return false;
    const int code = keyCodes[c];
    return (keys[static_cast<size_t>(code >> 3)] & (1 << (code & 7))) != 0;
}
