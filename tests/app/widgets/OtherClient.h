// A client of the X server apart from the program under test, moving the
// server's keys as another program or the window system would, and typing on
// the server's keyboard itself (through xdotool's fake input), so that the
// server's map of the keys is what a user's fingers would make it.
#pragma once

#include <string>

class OtherClient {
public:
    OtherClient();
    ~OtherClient();

    // A window of this client's own, mapped, takes the keys.
    void takeTheKeys();
    // The keys go to nobody: what is typed then reaches no window.
    void giveTheKeysToNobody();

    // The two characters' keys trade places in the keyboard's layout, as a
    // change of layout does (until this client goes).
    void swapKeys(char first, char second);

    // xdotool keydown / keyup of the keys named (its names: "a", "semicolon").
    static bool press(const std::string& keys);
    static bool release(const std::string& keys);
    // The key pressed, held for the time given and let go, while the caller
    // handles nothing: both reach the program as one late batch.
    static bool tap(const std::string& key, int heldMs);
    // Whether the server holds the key of the character down, waited for
    // (with a bound) when it does not yet; false when it never comes to it.
    static bool serverHolds(char character, bool down);

private:
    struct Connection;
    Connection* connection;

    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
};
