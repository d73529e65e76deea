/*
 * Works on the X server in two ways: focus and layout go through an Xlib connection of its own,
 * key presses through xdotool run as a command. The connection keeps a window, made the first time
 * the keys are taken, and the two swapped key codes; the destructor uses both to undo what was
 * done. Without a display the focus and layout calls do nothing. serverHolds polls the server's
 * key map, so a caller can wait for a press or release to show there.
 */
#include "OtherClient.h"

#include "common/ServerKeymap.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

struct OtherClient::Connection {
    Display* display = XOpenDisplay(nullptr);
    ::Window window = 0;
    // Zero means that no swap is in force: X key codes start at 8.
    KeyCode swapped[2] {};
};

namespace {

// The two key codes' symbols traded, as the server holds them now.
void trade(Display* d, KeyCode first, KeyCode second)
{
    int perCode = 0, perSecond = 0;
    KeySym* firstSyms = XGetKeyboardMapping(d, first, 1, &perCode);
    KeySym* secondSyms = XGetKeyboardMapping(d, second, 1, &perSecond);
    // Both lists are read before either is written, so the second write still has the first key's
    // old symbols. perCode serves for both writes, hence the check that the counts agree.
    if (firstSyms != nullptr && secondSyms != nullptr && perCode == perSecond) {
        XChangeKeyboardMapping(d, first, perCode, secondSyms, 1);
        XChangeKeyboardMapping(d, second, perCode, firstSyms, 1);
    }
    if (firstSyms != nullptr)
        XFree(firstSyms);
    if (secondSyms != nullptr)
        XFree(secondSyms);
    XSync(d, False);
}

} // namespace

OtherClient::OtherClient() : connection(new Connection) {}

OtherClient::~OtherClient()
{
    if (connection->display != nullptr) {
        // The layout belongs to the server and would outlast this connection; trading the same two
        // codes again restores it.
        if (connection->swapped[0] != 0)
            trade(connection->display, connection->swapped[0], connection->swapped[1]);
        if (connection->window != 0)
            XDestroyWindow(connection->display, connection->window);
        XCloseDisplay(connection->display);
    }
    delete connection;
}

void OtherClient::takeTheKeys()
{
    auto* d = connection->display;
    if (d == nullptr)
        return;
    if (connection->window == 0) {
        connection->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 1300, 800, 100, 100, 0, 0, 0);
        XSelectInput(d, connection->window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        XMapRaised(d, connection->window);
        // The server refuses the keys to a window it has not mapped yet.
        for (XEvent event;;) {
            XNextEvent(d, &event);
            if (event.type == MapNotify && event.xmap.window == connection->window)
                break;
        }
    }
    XSetInputFocus(d, connection->window, RevertToNone, CurrentTime);
    XSync(d, False);
}

void OtherClient::giveTheKeysToNobody()
{
    auto* d = connection->display;
    if (d == nullptr)
        return;
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
}

void OtherClient::swapKeys(char first, char second)
{
    auto* d = connection->display;
    if (d == nullptr || connection->swapped[0] != 0)
        return;
    // For Latin letters the keysym equals the character's code ('a' is 0x61).
    connection->swapped[0] = XKeysymToKeycode(d, static_cast<KeySym>(first));
    connection->swapped[1] = XKeysymToKeycode(d, static_cast<KeySym>(second));
    trade(d, connection->swapped[0], connection->swapped[1]);
}

bool OtherClient::press(const std::string& keys) { return std::system(("xdotool keydown " + keys).c_str()) == 0; }

bool OtherClient::release(const std::string& keys) { return std::system(("xdotool keyup " + keys).c_str()) == 0; }

bool OtherClient::tap(const std::string& key, int heldMs)
{
    // One xdotool process does all three steps and the call blocks until it ends: 250 ms becomes
    // "sleep 0.250000".
    const auto command = "xdotool keydown " + key + " sleep " + std::to_string(heldMs / 1000.0) + " keyup " + key;
    return std::system(command.c_str()) == 0;
}

bool OtherClient::serverHolds(char character, bool down)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto keys = ServerKeymap::read();
        // A key map that could not be read counts as not there yet and is read again.
        if (keys && keys->isDown(character) == down)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
}
