/*
 * Brings the keys to a requested control by trying repeatedly: ask replaces the latest request,
 * and keepAsking runs tryOnce at once, then again through the scheduler until a try has no more to
 * ask or none are left. running holds the number of the request still asking, so a replaced one
 * stops at its next try. Beside this, lastFocused keeps one entry per top-level window, ordered by
 * remember; passOnInside falls back on it when no request points into the window.
 */
#include "WindowFocus.h"

#include "Scheduler.h"
#include "WindowStacking.h"

#include <algorithm>

namespace {

std::vector<void*> windowsOfOurs()
{
    std::vector<void*> handles;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* peer = desktop.getComponent(i)->getPeer())
            handles.push_back(peer->getNativeHandle());
    return handles;
}

int mouseClicks() { return juce::Desktop::getInstance().getMouseButtonClickCounter(); }

} // namespace

bool WindowFocus::anotherProgramHasTheKeys() { return WindowStacking::anotherProgramHasTheKeys(windowsOfOurs()); }

WindowFocus::WindowFocus(Scheduler& s) : scheduler(s) {}

WindowFocus::~WindowFocus() = default;

void WindowFocus::ask(juce::Component& target, int tries, bool held)
{
    // The right side is built before latest is overwritten, so the number goes up by one; a
    // delayed try still carrying an older number no longer matches running.
    latest = { &target, latest.number + 1, mouseClicks(), held };
    running = latest.number;
    keepAsking(latest, tries);
}

juce::Component* WindowFocus::askedFor() const
{
    // A click since the request ends it, at its next try if not already.
    auto* target = latest.target.getComponent();
    return isRunning(latest) && mouseClicks() == latest.clicks && target != nullptr && target->isShowing() ? target
                                                                                                            : nullptr;
}

// One try of a request: false once it has no more to ask.
bool WindowFocus::tryOnce(Request& request)
{
    auto* target = request.target.getComponent();
    if (!isRunning(request) || target == nullptr || !target->isShowing()
        || mouseClicks() != request.clicks)
        return false;
    auto* peer = target->getPeer();
    const bool hasTheKeys = peer != nullptr && peer->isFocused() && target->hasKeyboardFocus(true);
    if (!hasTheKeys) {
        // Before the keys were ours, another program having them does not end the request: the
        // window is still raised, but giveTheKeys below is left out.
        if (request.held && anotherProgramHasTheKeys())
            return false;
        // A target behind a modal component is left alone, yet the try counts as unfinished, so
        // the request can succeed once the modal one has gone.
        if (!target->isCurrentlyBlockedByAnotherModalComponent()) {
            const juce::ScopedValueSetter<bool> raisingNow(raising, true);
            target->getTopLevelComponent()->toFront(true);
            target->grabKeyboardFocus();
            if (peer != nullptr && !peer->isFocused() && !anotherProgramHasTheKeys())
                WindowStacking::giveTheKeys(peer->getNativeHandle());
        }
    }
    // Kept in the caller's copy, which keepAsking hands to the next try; latest.held does not
    // change.
    request.held = request.held || hasTheKeys;
    return true;
}

void WindowFocus::keepAsking(Request request, int triesLeft)
{
    // triesLeft counts the tries after this one, so 150 allows 151 in all, 20 ms apart. The weak
    // reference lets a waiting call find this object gone. Clearing running is conditional because
    // an older request that ends must not stop a newer one.
    if (tryOnce(request) && triesLeft > 0)
        scheduler.callAfterDelay(tryEveryMs, [self = juce::WeakReference<WindowFocus>(this), request, triesLeft] {
            if (self != nullptr)
                self->keepAsking(request, triesLeft - 1);
        });
    else if (running == request.number)
        running = 0;
}

void WindowFocus::keysMoved(juce::Component* focused)
{
    auto* window = focused != nullptr ? focused->getTopLevelComponent() : nullptr;
    if (window == nullptr)
        return;
    if (auto* target = askedFor(); target != nullptr && target->getTopLevelComponent() == window
                                   && !target->hasKeyboardFocus(true)
                                   && !target->isCurrentlyBlockedByAnotherModalComponent()) {
        // When this succeeds, focused is not remembered, as it had the keys only in passing; when
        // it fails, the move is recorded as usual.
        target->grabKeyboardFocus();
        if (target->hasKeyboardFocus(true))
            return;
    }
    remember(focused);
}

void WindowFocus::remember(juce::Component* focused)
{
    auto* window = focused != nullptr ? focused->getTopLevelComponent() : nullptr;
    if (window == nullptr)
        return;
    // Entries of deleted windows go too, their pointers having become null. Removing this window's
    // old entry before appending keeps the latest used window last.
    lastFocused.erase(std::remove_if(lastFocused.begin(), lastFocused.end(),
                                     [window](auto& f) { return f.window == nullptr || f.window == window; }),
                      lastFocused.end());
    lastFocused.push_back({ window, focused });
}

void WindowFocus::keyReached(juce::Component& window)
{
    if (auto* target = latest.target.getComponent();
        target != nullptr && target->getTopLevelComponent() == &window && target->hasKeyboardFocus(true))
        running = 0;
}

bool WindowFocus::passOnInside(juce::Component& window)
{
    // A request for a control there is newer than what had them last: JUCE
    // hands a window focused anew the keys itself when what had them when it
    // lost them is gone, even after the request gave them to that control.
    auto* target = askedFor();
    if (target == nullptr || target->getTopLevelComponent() != &window || target->isCurrentlyBlockedByAnotherModalComponent())
        target = lastIn(&window);
    // The window itself may be recorded as the last to have the keys, and passing them to it would
    // move nothing, so the content component is tried instead.
    if (target == nullptr || target == &window || !target->getWantsKeyboardFocus())
        if (auto* resizable = dynamic_cast<juce::ResizableWindow*>(&window))
            target = resizable->getContentComponent();
    if (target == nullptr || target == &window || !target->isShowing() || !target->getWantsKeyboardFocus())
        return false;
    target->grabKeyboardFocus();
    return true;
}

juce::Component* WindowFocus::lastIn(const juce::Component* window) const
{
    for (auto& f : lastFocused)
        if (f.window == window && f.focused != nullptr && f.focused->isShowing())
            return f.focused.getComponent();
    return nullptr;
}

std::vector<juce::Component*> WindowFocus::windowsByLastUse() const
{
    std::vector<juce::Component*> windows;
    for (auto& f : lastFocused)
        if (f.window != nullptr)
            windows.push_back(f.window.getComponent());
    return windows;
}
