// The keys the X server holds down, whichever window they went to. JUCE's
// own map of the keys follows only what its windows receive: a key let go
// while another program, or no window, had the keys stays down in it until
// one of ours takes the keys again. A look is one round trip to the server;
// message thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class ServerKeymap {
public:
    // The keys as the server holds them now; none without a display.
    static std::optional<ServerKeymap> read();

    // The keys the server holds now, less those whose press is still on its
    // way to the organ's windows: what was pressed before the keys came to
    // the organ. The server sends JUCE's connection every event ahead of an
    // answer on it, so asked there a press not yet handled waits in its
    // queue; one whose key's first event there is a press is the organ's.
    static std::optional<ServerKeymap> readWithoutPressesOnTheirWay();

    // For a character whose key symbol is the character itself (the letters,
    // digits and punctuation of Latin-1): its key, in the keyboard's layout
    // now, is down, with or without a modifier.
    bool isDown(char character) const;

    // The server's time of the key event JUCE is handling now, when it is the
    // press (down) or the release of the character's key: how long a key was
    // held as the musician held it, however late the program handles it.
    // Known once watchKeyEvents ran.
    static std::optional<std::uint32_t> timeOfKeyEventHandled(char character, bool down);
    static void watchKeyEvents();

private:
    ServerKeymap() = default;

    std::array<char, 32> keys {};  // one bit per key code
};
