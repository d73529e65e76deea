/*
 * Interns a fixed list of atom names over an X connection of its own; without a display it does
 * nothing.
 */
#include "BareXServer.h"

#include <X11/Xlib.h>

#include <initializer_list>

void createWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // False for only_if_exists has the server create an atom it lacks.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(display, name, False);
    XFlush(display);
}
