/*
 * Keeps a window's size within its limits and, when it is resizable, within the display's work
 * area less the manager's frame. The constructor attaches the constrainer to a resizable window,
 * listens to the window and calls update, which measures the frame, narrows the limits, adjusts
 * the window and passes the limits to WindowStacking. The constrainer then applies the same limits
 * and frame while an edge is dragged. handle remembers the native window the limits were set on,
 * so that they can be forgotten when it changes or goes.
 */
#include "WindowLimits.h"

namespace {

juce::Rectangle<int> workAreaOf(const juce::Component& window)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds());
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

juce::Rectangle<int> withFrame(juce::Rectangle<int> r, const WindowStacking::Frame& f)
{
    return { r.getX() - f.left, r.getY() - f.top, r.getWidth() + f.left + f.right, r.getHeight() + f.top + f.bottom };
}

} // namespace

WindowLimits::WindowLimits(juce::ResizableWindow& w, juce::Point<int> min, juce::Point<int> max)
    : window(&w), fixed(!w.isResizable()), minimum(min), maximum(max), minimumNow(min), maximumNow(max)
{
    if (!fixed)
        w.setConstrainer(&constrainer);
    w.addComponentListener(this);
    update();
}

// For a window that is not resizable the zero limits go unread: update takes both from its current
// size.
WindowLimits::WindowLimits(juce::ResizableWindow& w) : WindowLimits(w, {}, {}) {}

WindowLimits::~WindowLimits()
{
    forgetHandle();
    if (window == nullptr)
        return;
    window->removeComponentListener(this);
    // The constrainer is a member and must not stay attached after this object is gone, but one
    // that somebody else has set meanwhile is left in place.
    if (window->getConstrainer() == &constrainer)
        window->setConstrainer(nullptr);
}

void WindowLimits::componentBeingDeleted(juce::Component& c)
{
    c.removeComponentListener(this);
    forgetHandle();
    // With window null, the destructor and update return before touching the deleted component.
    window = nullptr;
}

void WindowLimits::forgetHandle()
{
    if (handle != nullptr)
        WindowStacking::forgetSizeLimits(handle);
    handle = nullptr;
}

// The room inside the frame wins over the maximum, and both win over the minimum. With a work area
// of 1000 x 700 at 0,0, a frame of 30 at the top only, limits of 400 x 300 to 2000 x 2000 and
// bounds of 900 x 680 at 50,100, the height becomes 670; the outer rectangle, 700 high at y 70,
// moves up to 0, and the result is 900 x 670 at 50,30.
juce::Rectangle<int> WindowLimits::fitted(juce::Rectangle<int> bounds, WindowStacking::Frame frame,
                                          juce::Rectangle<int> workArea, juce::Point<int> min, juce::Point<int> max)
{
    const int roomX = workArea.getWidth() - frame.left - frame.right;
    const int roomY = workArea.getHeight() - frame.top - frame.bottom;
    const int maxWidth = juce::jmax(1, juce::jmin(max.x, roomX)), maxHeight = juce::jmax(1, juce::jmin(max.y, roomY));
    const int width = juce::jlimit(juce::jmin(min.x, maxWidth), maxWidth, bounds.getWidth());
    const int height = juce::jlimit(juce::jmin(min.y, maxHeight), maxHeight, bounds.getHeight());
    const auto outer = withFrame(bounds.withSize(width, height), frame).constrainedWithin(workArea);
    return { outer.getX() + frame.left, outer.getY() + frame.top, width, height };
}

void WindowLimits::update()
{
    // Changing the bounds below can notify listeners of the window, this one included; the flag
    // stops a nested call from starting the work over.
    if (window == nullptr || updating)
        return;
    const juce::ScopedValueSetter<bool> inside(updating, true);
    auto* peer = window->getPeer();
    const auto scale = peer != nullptr ? peer->getPlatformScaleFactor() : 1.0;
    auto physical = [scale](int pixels) { return juce::roundToInt(pixels * scale); };
    auto logical = [scale](int pixels) { return juce::roundToInt(pixels / scale); };
    auto frame = peer != nullptr && !fixed ? WindowStacking::frameAround(peer->getNativeHandle())
                                           : WindowStacking::Frame();
    // The frame is measured in physical pixels while JUCE's bounds are logical: at a scale of 2, a
    // top of 60 becomes 30.
    for (auto* side : { &frame.left, &frame.top, &frame.right, &frame.bottom, &frame.x, &frame.y, &frame.width,
                        &frame.height })
        *side = logical(*side);

    if (fixed) {
        minimumNow = maximumNow = { window->getWidth(), window->getHeight() };
    } else {
        const auto area = workAreaOf(*window);
        maximumNow = { juce::jmin(maximum.x, area.getWidth() - frame.left - frame.right),
                       juce::jmin(maximum.y, area.getHeight() - frame.top - frame.bottom) };
        // The minimum gives way on a small display, so it never exceeds the maximum handed to the
        // constrainer.
        minimumNow = { juce::jmin(minimum.x, maximumNow.x), juce::jmin(minimum.y, maximumNow.y) };
        constrainer.frame = frame;
        constrainer.setSizeLimits(minimumNow.x, minimumNow.y, maximumNow.x, maximumNow.y);
        // Without an outer rectangle to go by, the window's own bounds are fitted, so it may be
        // moved as well as resized.
        if (frame.width == 0) {
            if (const auto bounds = fitted(window->getBounds(), frame, area, minimum, maximum);
                bounds != window->getBounds())
                window->setBounds(bounds);
        } else {
            // JUCE takes a framed window's place inside its frame for its
            // place on the screen, so the manager keeps the place and the
            // window shrinks until its frame ends inside the area.
            const auto outer = juce::Rectangle<int>(frame.x, frame.y, frame.width, frame.height);
            // Only the overhang past the right and bottom edges is taken off: an outer right edge
            // at 1950 against an area ending at 1920 makes a width of 1000 into 970, unless the
            // minimum is larger. jmax keeps free space from enlarging the window.
            const juce::Point<int> size(
                juce::jlimit(minimumNow.x, maximumNow.x,
                             window->getWidth() - juce::jmax(0, outer.getRight() - area.getRight())),
                juce::jlimit(minimumNow.y, maximumNow.y,
                             window->getHeight() - juce::jmax(0, outer.getBottom() - area.getBottom())));
            // A manager that does not give the size asked for is not asked again.
            if (size != juce::Point<int>(window->getWidth(), window->getHeight()) && size != lastAsked) {
                lastAsked = size;
                WindowStacking::resize(peer->getNativeHandle(), physical(size.x), physical(size.y));
            }
        }
    }
    // The limits belong to a native window, so those on the former one are dropped before a new
    // handle replaces it.
    if (peer == nullptr || peer->getNativeHandle() != handle)
        forgetHandle();
    if (peer == nullptr)
        return;
    handle = peer->getNativeHandle();
    WindowStacking::setSizeLimits(handle, physical(minimumNow.x), physical(minimumNow.y), physical(maximumNow.x),
                                  physical(maximumNow.y));
}

void WindowLimits::Constrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                            const juce::Rectangle<int>& limits, bool isStretchingTop,
                                            bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // The size limits are applied first, as the edge checks below work on the resulting bounds.
    ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                            isStretchingBottom, isStretchingRight);
    if (limits.isEmpty())
        return;
    // The edge dragged stops at the work area, the manager's frame included.
    const auto area = limits.withTrimmedLeft(frame.left)
                          .withTrimmedTop(frame.top)
                          .withTrimmedRight(frame.right)
                          .withTrimmedBottom(frame.bottom);
    // Only a dragged edge is corrected and the opposite one stays, so the window shrinks rather
    // than moves: with limits ending at 1080 and a bottom frame of 5, a bottom dragged to 1090
    // stops at 1075.
    if (isStretchingTop && bounds.getY() < area.getY())
        bounds.setTop(area.getY());
    if (isStretchingLeft && bounds.getX() < area.getX())
        bounds.setLeft(area.getX());
    if (isStretchingBottom && bounds.getBottom() > area.getBottom())
        bounds.setBottom(area.getBottom());
    if (isStretchingRight && bounds.getRight() > area.getRight())
        bounds.setRight(area.getRight());
}
