/*
 * Keeps windows listed from least to latest used and turns that list into one bottom-to-top stack
 * for WindowStacking. Showing and clicking reorder the list, and restacks are posted to the
 * message loop, where requests made before one runs fold into it. Each restack works the stack out
 * afresh: owners before the windows opened from them, then by modal depth, then the unwatched
 * desktop windows. The main window must be set before it is watched, so that it gets no entry and
 * is not raised.
 */
#include "WindowOrder.h"

#include "Scheduler.h"
#include "WindowStacking.h"

#include <algorithm>
#include <utility>

namespace {

juce::Component* topWindowOf(juce::Component* c) { return c != nullptr ? c->getTopLevelComponent() : nullptr; }

void* peerHandleOf(juce::Component* window)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? peer->getNativeHandle() : nullptr;
}

} // namespace

WindowOrder::WindowOrder(Scheduler& s, std::function<void()> look) : scheduler(s), lookForPassingWindows(std::move(look))
{
}

WindowOrder::~WindowOrder()
{
    // A window may outlive this object and must not go on calling it.
    for (auto& e : entries)
        if (e.window != nullptr)
            e.window->removeMouseListener(this);
    if (mainWindow != nullptr)
        mainWindow->removeMouseListener(this);
}

void WindowOrder::setMain(juce::Component* window) { mainWindow = window; }

void WindowOrder::watch(juce::Component& window)
{
    window.addMouseListener(this, true);
    if (&window != mainWindow.getComponent() && find(&window) == nullptr)
        entries.push_back({ &window, nullptr, false });
}

void WindowOrder::unwatch(juce::Component& window)
{
    window.removeMouseListener(this);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](auto& e) { return e.window == &window; }),
                  entries.end());
}

WindowOrder::Entry* WindowOrder::find(const juce::Component* window)
{
    auto it = std::find_if(entries.begin(), entries.end(), [window](auto& e) { return e.window == window; });
    return it != entries.end() ? &*it : nullptr;
}

void WindowOrder::shows(juce::Component& window, juce::Component* owner)
{
    if (auto* e = find(&window)) {
        e->shown = true;
        e->owner = owner;
    }
    // Comes after the writes through e: it moves entries about, so e may then point at another
    // window's.
    used(window);
    WindowStacking::setOwner(peerHandleOf(&window), peerHandleOf(owner));
    restackSoon();
}

void WindowOrder::hides(juce::Component* window)
{
    // The null check matters: find(nullptr) matches an entry whose window was deleted.
    if (auto* e = find(window); e != nullptr && window != nullptr)
        e->shown = false;
    restackSoon();
}

void WindowOrder::used(juce::Component& window)
{
    // Using A in A, B, C gives B, C, A; a window without an entry changes nothing.
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.window == &window; });
    if (it != entries.end())
        std::rotate(it, it + 1, entries.end());
}

std::vector<juce::Component*> WindowOrder::byUse() const
{
    std::vector<juce::Component*> windows;
    for (auto& e : entries)
        if (e.window != nullptr)
            windows.push_back(e.window.getComponent());
    return windows;
}

void WindowOrder::restack()
{
    // Cleared first, so a request made during the restack posts another.
    restackPosted = false;
    lookForPassingWindows();
    std::vector<Entry*> order;
    // Goes depth first, siblings by use: entries A, B, C, with C opened from A and the others from
    // the main window, give A, C, B. Siblings at the root start this once each, so entries already
    // in are passed over.
    std::function<void(juce::Component*)> addOpenedFrom = [&](juce::Component* owner) {
        for (auto& e : entries)
            if (e.shown && e.window != nullptr && e.owner == owner
                && std::find(order.begin(), order.end(), &e) == order.end()) {
                order.push_back(&e);
                addOpenedFrom(e.window);
            }
    };
    for (auto& e : entries)
        if (e.shown && e.window != nullptr && find(e.owner) == nullptr)
            addOpenedFrom(e.owner);
    if (order.empty())
        return;

    // The modal windows and those opened from them go last, the lowest
    // modal first.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The nearest modal window up the chain of owners decides, and 0 means none. Index 0 is the
    // front modal: of two, it gives 2 - 0 = 2 and the lower one 2 - 1 = 1.
    auto modalDepth = [&](Entry* e) {
        for (auto* c = e->window.getComponent(); c != nullptr;) {
            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (topWindowOf(modal.getModalComponent(i)) == c)
                    return modal.getNumModalComponents() - i;
            auto* owner = find(c);
            c = owner != nullptr ? owner->owner.getComponent() : nullptr;
        }
        return 0;
    };
    // Stable, so owners stay below their windows within one depth.
    std::stable_sort(order.begin(), order.end(), [&](Entry* a, Entry* b) { return modalDepth(a) < modalDepth(b); });

    // A round trip on JUCE's own connection: its restacking of the event
    // that brought us here reaches the server before we look.
    if (auto* peer = order.front()->window->getPeer())
        peer->isFocused();
    std::vector<void*> handles;
    for (auto* e : order)
        handles.push_back(peerHandleOf(e->window));
    auto& desktop = juce::Desktop::getInstance();
    // Added after the sort, so these end above even the modal windows.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c->isShowing() && c != mainWindow && find(c) == nullptr)
            handles.push_back(peerHandleOf(c));
    WindowStacking::raiseInOrder(handles);
}

void WindowOrder::restackSoon()
{
    if (std::exchange(restackPosted, true))
        return;
    juce::MessageManager::callAsync([alive = juce::WeakReference<WindowOrder>(this)] {
        if (alive != nullptr)
            alive->restack();
    });
}

void WindowOrder::lookAgainLater()
{
    if (std::exchange(lookLaterPosted, true))
        return;
    // Looks come at 250 and 250 + 750 = 1000 after the first request; requests in between add
    // none, as the flag drops only at the second look.
    scheduler.callAfterDelay(250, [this, alive = juce::WeakReference<WindowOrder>(this)] {
        if (alive == nullptr)
            return;
        restack();
        scheduler.callAfterDelay(750, [alive] {
            if (alive != nullptr) {
                alive->lookLaterPosted = false;
                alive->restack();
            }
        });
    });
}

void WindowOrder::mouseDown(const juce::MouseEvent& e)
{
    auto* top = topWindowOf(e.eventComponent);
    // A click on a blocked window leaves the order of use alone, but still restacks.
    if (top != nullptr && find(top) != nullptr && !top->isCurrentlyBlockedByAnotherModalComponent())
        used(*top);
    restackSoon();
}

void WindowOrder::mouseUp(const juce::MouseEvent&) { lookForPassingWindows(); }
