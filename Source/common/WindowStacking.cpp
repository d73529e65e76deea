#include "WindowStacking.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// JUCE's connection, and the table of the Xlib calls it makes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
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

namespace WindowStacking {

namespace {

struct SizeLimits {
    int minWidth, minHeight, maxWidth, maxHeight;
};

std::map<::Window, SizeLimits>& sizeLimits()
{
    static std::map<::Window, SizeLimits> limits;
    return limits;
}

using SetHints = void (*)(Display*, ::Window, XSizeHints*);
SetHints& originalSetHints()
{
    static SetHints original = nullptr;
    return original;
}

void withLimits(XSizeHints& hints, const SizeLimits& limits)
{
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = limits.minWidth;
    hints.min_height = limits.minHeight;
    hints.max_width = limits.maxWidth;
    hints.max_height = limits.maxHeight;
}

// JUCE's every write of a window's size hints, with the window's limits.
void setHintsWithLimits(Display* d, ::Window window, XSizeHints* hints)
{
    const auto found = sizeLimits().find(window);
    if (hints == nullptr || found == sizeLimits().end()) {
        originalSetHints()(d, window, hints);
        return;
    }
    auto limited = *hints;
    withLimits(limited, found->second);
    originalSetHints()(d, window, &limited);
}

} // namespace

void setSizeLimits(void* window, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    auto* d = juce::XWindowSystem::getInstance()->getDisplay();
    auto* symbols = juce::X11Symbols::getInstance();
    if (d == nullptr || symbols == nullptr || window == nullptr)
        return;
    // JUCE writes the hints afresh, with a place and a size only, each time it
    // places a window (and as it paints one whose image it had let go): it
    // writes them through this, so the limits stay.
    if (originalSetHints() == nullptr) {
        originalSetHints() = symbols->xSetWMNormalHints;
        symbols->xSetWMNormalHints = setHintsWithLimits;
    }
    const SizeLimits limits { minWidth, minHeight, maxWidth, maxHeight };
    sizeLimits()[windowOf(window)] = limits;

    // On JUCE's own connection, in order with its writes.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const std::unique_ptr<XSizeHints, int (*)(void*)> hints(XAllocSizeHints(), XFree);
    if (hints == nullptr)
        return;
    long supplied = 0;
    if (XGetWMNormalHints(d, windowOf(window), hints.get(), &supplied) == 0)
        hints->flags = 0;
    // Written only when they differ: a manager looks again at each write.
    const bool same = (hints->flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) && hints->min_width == minWidth
                      && hints->min_height == minHeight && hints->max_width == maxWidth
                      && hints->max_height == maxHeight;
    if (same)
        return;
    withLimits(*hints, limits);
    originalSetHints()(d, windowOf(window), hints.get());
    XFlush(d);
}

void forgetSizeLimits(void* window) { sizeLimits().erase(windowOf(window)); }

Frame frameAround(void* handle)
{
    auto* d = display();
    if (d == nullptr || handle == nullptr)
        return {};
    const auto window = windowOf(handle);
    const auto frame = frameOf(d, window);
    if (frame == window)
        return {};
    ::Window root = 0, child = 0;
    int frameX = 0, frameY = 0, x = 0, y = 0, ignored = 0;
    unsigned int frameWidth = 0, frameHeight = 0, frameBorder = 0, width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(d, frame, &root, &frameX, &frameY, &frameWidth, &frameHeight, &frameBorder, &depth) == 0
        || XGetGeometry(d, window, &root, &ignored, &ignored, &width, &height, &border, &depth) == 0
        || XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child) == 0)
        return {};
    // A border drawn by the server lies outside the geometry it reports.
    const int outerLeft = frameX, outerTop = frameY;
    const int outerRight = frameX + static_cast<int>(frameWidth + 2 * frameBorder);
    const int outerBottom = frameY + static_cast<int>(frameHeight + 2 * frameBorder);
    return { std::max(0, x - outerLeft),
             std::max(0, y - outerTop),
             std::max(0, outerRight - (x + static_cast<int>(width))),
             std::max(0, outerBottom - (y + static_cast<int>(height))),
             outerLeft,
             outerTop,
             outerRight - outerLeft,
             outerBottom - outerTop };
}

void resize(void* window, int width, int height)
{
    auto* d = display();
    if (d == nullptr || window == nullptr || width <= 0 || height <= 0)
        return;
    XResizeWindow(d, windowOf(window), static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XSync(d, False);
}

} // namespace WindowStacking
