/*
 * Reads the minimum and maximum size the X server holds for a JUCE window, through an X connection
 * of its own that is opened on the first call and kept for later ones. Yields nothing when either
 * limit is unset.
 */
#include "SizeHints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

std::optional<ToldLimits> toldLimits(juce::Component& window)
{
    auto* peer = window.getPeer();
    static Display* const display = XOpenDisplay(nullptr);
    if (peer == nullptr || display == nullptr)
        return std::nullopt;
    // A round trip on JUCE's connection: its writes reach the server first.
    peer->isFocused();
    const std::unique_ptr<XSizeHints, int (*)(void*)> hints(XAllocSizeHints(), XFree);
    long supplied = 0;
    const auto handle = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    // A result of 0 means the window has no such property.
    if (hints == nullptr || XGetWMNormalHints(display, handle, hints.get(), &supplied) == 0
        || (hints->flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
        return std::nullopt;
    return ToldLimits { { hints->min_width, hints->min_height }, { hints->max_width, hints->max_height } };
}
