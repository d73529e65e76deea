#include "WindowStacking.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace WindowStacking {

namespace {

// A connection of our own: the requests below may come from any client, and
// JUCE's connection is private to it.
Display* display()
{
    struct Closer {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    static const std::unique_ptr<Display, Closer> connection(XOpenDisplay(nullptr));
    return connection.get();
}

::Window windowOf(void* handle) { return static_cast<::Window>(reinterpret_cast<uintptr_t>(handle)); }

// The child of the root that holds a window: itself, or a manager's frame.
::Window frameOf(Display* d, ::Window window)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, window, &root, &parent, &children, &count) == 0)
            return window;
        if (children != nullptr)
            XFree(children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}

// True when each window is already above the one before it: raising them
// again would tell JUCE they were brought to the front, and JUCE answers
// with a restacking of its own.
bool stackedInOrder(Display* d, const std::vector<void*>& bottomToTop)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
        return false;
    const std::vector<::Window> stack(children, children + count);
    if (children != nullptr)
        XFree(children);
    long previous = -1;
    for (auto* handle : bottomToTop) {
        if (handle == nullptr)
            continue;
        const auto place = std::find(stack.begin(), stack.end(), frameOf(d, windowOf(handle))) - stack.begin();
        if (place <= previous)
            return false;
        previous = place;
    }
    return true;
}

} // namespace

void raiseInOrder(const std::vector<void*>& bottomToTop)
{
    auto* d = display();
    if (d == nullptr || stackedInOrder(d, bottomToTop))
        return;
    for (auto* handle : bottomToTop)
        if (handle != nullptr)
            XRaiseWindow(d, windowOf(handle));
    // Done by the server before anything asked of it afterwards.
    XSync(d, False);
}

void setOwner(void* window, void* owner)
{
    auto* d = display();
    if (d == nullptr || window == nullptr || owner == nullptr)
        return;
    XSetTransientForHint(d, windowOf(window), windowOf(owner));
    XFlush(d);
}

void giveTheKeys(void* window)
{
    auto* d = display();
    XWindowAttributes attributes {};
    if (d == nullptr || window == nullptr || XGetWindowAttributes(d, windowOf(window), &attributes) == 0
        || attributes.map_state != IsViewable)
        return;
    XSetInputFocus(d, windowOf(window), RevertToParent, CurrentTime);
    XSync(d, False);
}

bool anotherProgramHasTheKeys(const std::vector<void*>& ours)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(d, &focus, &revertTo);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
        return false;
    const auto frame = frameOf(d, focus);
    return std::none_of(ours.begin(), ours.end(),
                        [&](void* handle) { return handle != nullptr && frameOf(d, windowOf(handle)) == frame; });
}

} // namespace WindowStacking
