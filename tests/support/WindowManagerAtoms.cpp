/*
 * Interns a fixed list of atom names over one lasting X connection.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

void createWindowManagerAtoms()
{
    // Opened on the first call only; a failed open is not retried.
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    for (const char* name :
         { "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "_NET_WM_PING" })
        XInternAtom(display, name, False);
    XSync(display, False);
}
