// Asks a window to close as a window manager's close button does: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol, sent to the window
// itself, so it works with a window manager and without one.
//
//   close_window WINDOW-ID
//   close_window --keep-atoms
//
// JUCE looks that message's names up without making them, so on a bare X
// server a program started before they exist never knows the message: the
// second form makes them and keeps them, until it is killed, for programs
// started meanwhile; it says "ready" once they exist.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close_window: no display\n");
        return 1;
    }
    if (std::strcmp(argv[1], "--keep-atoms") == 0) {
        XInternAtom(display, "WM_PROTOCOLS", False);
        XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSync(display, False);
        // The caller starts its programs once the names exist.
        std::puts("ready");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
