#include "ScreenStack.h"

#include <X11/Xlib.h>

int stackPosition(juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return -1;
    const auto wanted = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    XSync(display, False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return -1;
    int position = -1, shown = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (children[i] == wanted)
            position = shown;
        ++shown;
    }
    XFree(children);
    return position;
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
