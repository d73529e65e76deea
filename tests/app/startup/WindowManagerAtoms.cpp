// JUCE 7.0.5 looks the window-manager atoms up without creating them and then
// uses WM_STATE and WM_PROTOCOLS unchecked, so on a bare X server (Xvfb with
// no window manager) its first window dies of BadAtom. This connection makes
// them before JUCE's first look-up and stays open, so the server keeps them.
#include <X11/Xlib.h>

#include <initializer_list>

namespace {

struct WindowManagerAtoms {
    Display* display = XOpenDisplay(nullptr);

    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;
        for (const char* name :
             { "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "_NET_WM_PING" })
            XInternAtom(display, name, False);
        XSync(display, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
} windowManagerAtoms;

} // namespace
