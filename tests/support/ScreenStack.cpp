/*
 * Talks to the X server over connections of its own, apart from JUCE's, to read the window stack
 * and to send clicks, focus and a property to a component's window. Each free function opens a
 * connection on its first call and keeps it in a static; without a display or a peer it does
 * nothing, and stackPosition() gives -1. The functions that change something end with XSync(), so
 * the server has handled the request when they return. OtherProgramWindow has one more connection,
 * whose window can take the focus away from the component's.
 */
#include "ScreenStack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

int stackPosition(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return -1;
    // On X11 the native handle is the window's id carried in a pointer, hence the cast through an
    // integer.
    const auto wanted = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    XSync(display, False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // The children come bottom-most first, which makes the counter below a position from the
    // bottom.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return -1;
    int position = -1, shown = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Windows that are not viewable do not count: with one unmapped, one viewable and then the
        // wanted one, the position is 1.
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (children[i] == wanted)
            position = shown;
        ++shown;
    }
    XFree(children);
    return position;
}

void sendButton(juce::Component& window, juce::Point<int> where, bool pressed)
{
    static Display* const display = XOpenDisplay(nullptr);
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;
    XEvent event {};
    auto& button = event.xbutton;
    button.type = pressed ? ButtonPress : ButtonRelease;
    button.window = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    button.root = DefaultRootWindow(display);
    button.time = CurrentTime;
    button.x = where.x;
    button.y = where.y;
    // The state tells which buttons were down just before the event: none for a press, the first
    // one for its release.
    button.state = pressed ? 0 : Button1Mask;
    button.button = Button1;
    button.same_screen = True;
    // The mask picks the clients that selected this kind of event on the window; False keeps the
    // event from passing to its parents.
    XSendEvent(display, button.window, False, pressed ? ButtonPressMask : ButtonReleaseMask, &event);
    XSync(display, False);
}

void giveTheKeysAsTheSystemDoes(juce::Component& window)
{
    static Display* const display = XOpenDisplay(nullptr);
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;
    // The window must be viewable by now, or the server answers with a BadMatch error.
    XSetInputFocus(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())),
                   RevertToParent, CurrentTime);
    XSync(display, False);
}

void setLastUserEventTime(juce::Component& window, unsigned long serverTime)
{
    static Display* const display = XOpenDisplay(nullptr);
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;
    // Xlib reads properties of format 32 as an array of long, even where a long has 64 bits.
    const long time = static_cast<long>(serverTime);
    XChangeProperty(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())),
                    XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
    XSync(display, False);
}

OtherProgramWindow::OtherProgramWindow() : display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XMapRaised(display, window);
    XSync(display, False);
}

OtherProgramWindow::~OtherProgramWindow()
{
    if (display == nullptr)
        return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

void OtherProgramWindow::takeTheKeys()
{
    if (display == nullptr)
        return;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

bool OtherProgramWindow::hasTheKeys() const
{
    if (display == nullptr)
        return false;
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    return focus == window;
}
