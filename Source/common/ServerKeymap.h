// The keys the X server holds down, whichever window they went to. JUCE's
// own map of the keys follows only what its windows receive: a key let go
// while another program, or no window, had the keys stays down in it until
// one of ours takes the keys again. A look is one round trip to the server,
// on a connection of our own; message thread only.
#pragma once

#include <array>
#include <optional>

class ServerKeymap {
public:
    // The keys as the server holds them now; none without a display.
    static std::optional<ServerKeymap> read();

    // For a character whose key symbol is the character itself (the letters,
    // digits and punctuation of Latin-1): its key, in the keyboard's layout
    // now, is down, with or without a modifier.
    bool isDown(char character) const;

private:
    ServerKeymap() = default;

    std::array<char, 32> keys {};  // one bit per key code
};
