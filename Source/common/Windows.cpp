#include "Windows.h"

#include "Scheduler.h"
#include "WindowStacking.h"
#include "XEventWake.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Windows {

namespace {

using Safe = juce::Component::SafePointer<juce::Component>;

juce::Component* topLevelOf(juce::Component* c) { return c != nullptr ? c->getTopLevelComponent() : nullptr; }

void* nativeHandleOf(juce::Component* window)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? peer->getNativeHandle() : nullptr;
}

// The first text field a user would type into, in the order of the children.
juce::Component* firstTextField(juce::Component& window)
{
    for (auto* child : window.getChildren()) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child); editor != nullptr && !editor->isReadOnly())
            return editor;
        if (auto* inner = firstTextField(*child))
            return inner;
    }
    return nullptr;
}

// The button a key stands for in the window.
juce::Button* buttonFor(juce::Component& window, const juce::KeyPress& key)
{
    for (auto* child : window.getChildren()) {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->isRegisteredForShortcut(key))
            return button;
        if (auto* inner = buttonFor(*child, key))
            return inner;
    }
    return nullptr;
}

int& latestFocusRequest()
{
    static int latest = 0;
    return latest;
}

Scheduler*& chosenScheduler()
{
    static Scheduler* chosen = nullptr;
    return chosen;
}

Scheduler& scheduler() { return chosenScheduler() != nullptr ? *chosenScheduler() : Scheduler::system(); }

// The latest request while it still asks for the keys; 0 once it ended.
int& runningFocusRequest()
{
    static int running = 0;
    return running;
}

// True while a focus request brings its window to the front itself.
bool& raisingForFocus()
{
    static bool raising = false;
    return raising;
}

std::vector<void*> windowsOfOurs()
{
    std::vector<void*> handles;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* peer = desktop.getComponent(i)->getPeer())
            handles.push_back(peer->getNativeHandle());
    return handles;
}

// A manager may stack or focus a window only after it was mapped, and one
// whose focus follows the pointer gives the keys to the window under it when
// a menu or a box closes there: asked again for a short while. A click
// meanwhile chose where the keys go; once the window had them, another
// program that took them keeps them.
struct FocusRequest {
    Safe target;
    int number = 0;
    int clicks = 0;  // the presses of a mouse button when it was made
    bool held = false;
};

// One try of a request: false once it has no more to ask.
bool askForTheKeys(FocusRequest& request)
{
    auto* target = request.target.getComponent();
    if (request.number != latestFocusRequest() || target == nullptr || !target->isShowing()
        || juce::Desktop::getInstance().getMouseButtonClickCounter() != request.clicks)
        return false;
    auto* peer = target->getPeer();
    const bool hasTheKeys = peer != nullptr && peer->isFocused() && target->hasKeyboardFocus(true);
    if (!hasTheKeys) {
        if (request.held && WindowStacking::anotherProgramHasTheKeys(windowsOfOurs()))
            return false;
        if (!target->isCurrentlyBlockedByAnotherModalComponent()) {
            const juce::ScopedValueSetter<bool> raising(raisingForFocus(), true);
            target->getTopLevelComponent()->toFront(true);
            target->grabKeyboardFocus();
        }
    }
    request.held = request.held || hasTheKeys;
    return true;
}

void keepFocusIn(FocusRequest request, int triesLeft)
{
    if (askForTheKeys(request) && triesLeft > 0)
        scheduler().callAfterDelay(20, [request, triesLeft] { keepFocusIn(request, triesLeft - 1); });
    else if (runningFocusRequest() == request.number)
        runningFocusRequest() = 0;
}

// One window of the model: what it was opened from and what had the focus
// there, while it shows.
struct Managed {
    Safe window;
    Safe requestedOwner;
    Safe owner;          // while it shows
    Safe focusInOwner;   // what had the keys in the owner when it opened
    bool shown = false;
    juce::Rectangle<int> screenArea;
};

class Model : public juce::DeletedAtShutdown,
              private juce::ComponentListener,
              private juce::MouseListener,
              private juce::FocusChangeListener,
              private juce::KeyListener {
public:
    Model()
    {
        // The model's looks at the focus, and JUCE's own at the pointer for
        // its global mouse listeners, are requests that read the events sent
        // ahead of their replies.
        XEventWake::install();
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        juce::Desktop::getInstance().addFocusChangeListener(this);
    }

    ~Model() override
    {
        for (auto& m : windows)
            if (m->window != nullptr)
                unwatch(*m->window);
        if (mainWindow != nullptr)
            unwatch(*mainWindow);
        for (auto& p : passing)
            if (p.window != nullptr)
                p.window->removeComponentListener(this);
        juce::Desktop::getInstance().removeFocusChangeListener(this);
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
        clearSingletonInstance();
    }

    void setMain(juce::Component* window)
    {
        if (mainWindow != nullptr)
            unwatch(*mainWindow);
        mainWindow = window;
        if (window != nullptr)
            watch(*window);
    }

    juce::Component* getMain() const { return mainWindow.getComponent(); }

    void manage(juce::Component& window, juce::Component* owner)
    {
        if (find(&window) != nullptr)
            return;
        auto& m = *windows.emplace_back(std::make_unique<Managed>());
        m.window = &window;
        m.requestedOwner = topLevelOf(owner);
        watch(window);
        if (window.isShowing())
            shown(m);
    }

    void bringToFront(juce::Component& window)
    {
        if (auto* m = find(&window))
            activate(*m);
        restackSoon();
        giveFocus(window);
    }

    // held: the keys are ours already, and another program that takes them
    // keeps them.
    void giveFocus(juce::Component& target, int tries = 150, bool held = false)
    {
        asked = { &target, ++latestFocusRequest(), juce::Desktop::getInstance().getMouseButtonClickCounter(), held };
        runningFocusRequest() = asked.number;
        keepFocusIn(asked, tries);
    }

    juce::Component* front(const juce::Component* besides = nullptr) const
    {
        for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
            if (auto* top = topLevelOf(juce::ModalComponentManager::getInstance()->getModalComponent(i));
                top != nullptr && top != besides && top->isShowing())
                return top;
        auto isFront = [&](juce::Component* top) {
            return top != nullptr && top != besides && top->isShowing() && (top == mainWindow || find(top) != nullptr);
        };
        if (auto* top = topLevelOf(juce::Component::getCurrentlyFocusedComponent()); isFront(top))
            return top;
        // A box that took the keys as it was made: the window that had them.
        for (auto f = lastFocused.rbegin(); f != lastFocused.rend(); ++f)
            if (isFront(f->window))
                return f->window.getComponent();
        return mainWindow.getComponent();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(Model)

private:
    void watch(juce::Component& window)
    {
        window.addComponentListener(this);
        window.addKeyListener(this);
    }

    void unwatch(juce::Component& window)
    {
        window.removeComponentListener(this);
        window.removeKeyListener(this);
    }

    Managed* find(const juce::Component* window) const
    {
        for (auto& m : windows)
            if (m->window == window)
                return m.get();
        return nullptr;
    }

    // The window comes after every other in the order they were last used.
    void activate(Managed& m)
    {
        auto it = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.get() == &m; });
        std::rotate(it, it + 1, windows.end());
    }

    void shown(Managed& m)
    {
        auto* window = m.window.getComponent();
        m.shown = true;
        m.screenArea = window->getScreenBounds();
        m.owner = m.requestedOwner != nullptr ? m.requestedOwner.getComponent() : front(window);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        m.focusInOwner = m.owner != nullptr && focused != nullptr && m.owner->isParentOf(focused) ? focused
                                                                                                   : lastFocusIn(m.owner);
        activate(m);
        WindowStacking::setOwner(nativeHandleOf(window), nativeHandleOf(m.owner));
        restackSoon();
        if (auto* field = firstTextField(*window))
            giveFocus(*field);
        else
            giveFocus(*window);
    }

    void hidden(Managed& m)
    {
        m.shown = false;
        repaintUnder(m.screenArea);
        const HandBack back { m.window, m.owner, m.focusInOwner };
        // A modal window may hide before its modal state ends, and what it
        // blocks takes no keys until then.
        if (m.window != nullptr && m.window->isCurrentlyModal(false))
            juce::MessageManager::callAsync([back] {
                if (auto* model = getInstanceWithoutCreating())
                    model->handFocusBack(back);
            });
        else
            handFocusBack(back);
        restackSoon();
    }

    // The window system draws what a closed window uncovered only when it
    // tells the window beneath, and JUCE may not have drawn it by then. A
    // manager's frame around it (title bar, border) is not in its bounds.
    void repaintUnder(juce::Rectangle<int> windowArea)
    {
        const auto area = windowArea.expanded(frameMargin);
        auto repaint = [area] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent(i); c->isShowing() && c->getScreenBounds().intersects(area))
                    c->repaint(c->getLocalArea(nullptr, area));
        };
        repaint();
        juce::MessageManager::callAsync(repaint);
    }

    // What a window that hides hands the keys back to.
    struct HandBack {
        Safe window, owner, focusInOwner;
    };

    void handFocusBack(const HandBack& m)
    {
        // Another window still asks for the keys (the next box of the queue,
        // which a manager may map only later): they are its.
        if (auto* target = asked.target.getComponent(); runningFocusRequest() != 0 && target != nullptr
                                                         && target->isShowing() && topLevelOf(target) != m.window)
            return;
        // The musician went to another program meanwhile, or another window
        // of ours has the keys: the focus stays there. (Where the window
        // system left them with nobody as the window went, they come back.)
        if (WindowStacking::anotherProgramHasTheKeys(windowsOfOurs()))
            return;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused != nullptr && focused->isShowing() && topLevelOf(focused) != m.window.getComponent())
            return;
        juce::Component* target = m.focusInOwner.getComponent();
        if (target == nullptr || !target->isShowing() || !target->getWantsKeyboardFocus()) {
            auto* owner = m.owner != nullptr && m.owner->isShowing() ? m.owner.getComponent() : mainWindow.getComponent();
            target = owner != nullptr ? lastFocusIn(owner) : nullptr;
            if (target == nullptr)
                target = owner;
        }
        if (target != nullptr)
            giveFocus(*target);
    }

    // The keys moved inside a window while a request still asks for them
    // there, and no click chose otherwise: JUCE answering the system's focus
    // of the window by giving them to what had them when it last lost them,
    // or to the window itself. They go where the request asks. True when
    // they went there.
    bool keysGoWhereAsked(juce::Component& window)
    {
        auto* target = asked.target.getComponent();
        if (runningFocusRequest() != asked.number || target == nullptr || topLevelOf(target) != &window
            || !target->isShowing() || target->hasKeyboardFocus(true) || target->isCurrentlyBlockedByAnotherModalComponent()
            || juce::Desktop::getInstance().getMouseButtonClickCounter() != asked.clicks)
            return false;
        target->grabKeyboardFocus();
        return target->hasKeyboardFocus(true);
    }

    juce::Component* lastFocusIn(juce::Component* window) const
    {
        for (auto& f : lastFocused)
            if (f.window == window && f.focused != nullptr && f.focused->isShowing())
                return f.focused.getComponent();
        return nullptr;
    }

    // Each window of ours above the one it was opened from, in the order they
    // were last used; the modal ones above those, in their own order, and the
    // menus and other passing windows above everything.
    void restack()
    {
        restackPosted = false;
        watchPassingWindows();
        std::vector<Managed*> order;
        std::function<void(juce::Component*)> addOpenedFrom = [&](juce::Component* owner) {
            for (auto& m : windows)
                if (m->shown && m->window != nullptr && m->owner == owner
                    && std::find(order.begin(), order.end(), m.get()) == order.end()) {
                    order.push_back(m.get());
                    addOpenedFrom(m->window);
                }
        };
        for (auto& m : windows)
            if (m->shown && m->window != nullptr && find(m->owner) == nullptr)
                addOpenedFrom(m->owner);
        if (order.empty())
            return;

        // The modal windows and those opened from them go last, the lowest
        // modal first.
        auto& modal = *juce::ModalComponentManager::getInstance();
        auto modalDepth = [&](Managed* m) {
            for (auto* c = m->window.getComponent(); c != nullptr;) {
                for (int i = 0; i < modal.getNumModalComponents(); ++i)
                    if (topLevelOf(modal.getModalComponent(i)) == c)
                        return modal.getNumModalComponents() - i;
                auto* owner = find(c);
                c = owner != nullptr ? owner->owner.getComponent() : nullptr;
            }
            return 0;
        };
        std::stable_sort(order.begin(), order.end(), [&](Managed* a, Managed* b) { return modalDepth(a) < modalDepth(b); });

        // A round trip on JUCE's own connection: its restacking of the event
        // that brought us here reaches the server before we look.
        if (auto* peer = order.front()->window->getPeer())
            peer->isFocused();
        std::vector<void*> handles;
        for (auto* m : order)
            handles.push_back(nativeHandleOf(m->window));
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i); c->isShowing() && c != mainWindow && find(c) == nullptr)
                handles.push_back(nativeHandleOf(c));
        WindowStacking::raiseInOrder(handles);
    }

    // After JUCE's own handling of the event that caused it.
    void restackSoon()
    {
        if (std::exchange(restackPosted, true))
            return;
        juce::MessageManager::callAsync([] {
            if (auto* m = getInstanceWithoutCreating())
                m->restack();
        });
    }

    // Menus, lists and tips come and go without the model: what they covered
    // is drawn again all the same.
    void watchPassingWindows()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i) {
            auto* c = desktop.getComponent(i);
            if (c == mainWindow || find(c) != nullptr || !c->isShowing()
                || std::any_of(passing.begin(), passing.end(), [c](auto& p) { return p.window == c; }))
                continue;
            c->addComponentListener(this);
            passing.push_back({ c, c->getScreenBounds() });
        }
    }

    bool passed(juce::Component& c)
    {
        auto it = std::find_if(passing.begin(), passing.end(), [&c](auto& p) { return p.window == &c; });
        if (it == passing.end())
            return false;
        c.removeComponentListener(this);
        repaintUnder(it->area);
        passing.erase(it);
        return true;
    }

    void componentVisibilityChanged(juce::Component& c) override
    {
        if (!c.isShowing() && passed(c))
            return;
        auto* m = find(&c);
        if (m == nullptr)
            return;
        if (c.isShowing() && !m->shown)
            shown(*m);
        else if (!c.isShowing() && m->shown)
            hidden(*m);
    }

    // JUCE's answer to a window it blocks coming to the front is to restack
    // the modal windows, the wrong way round; a busy manager may carry that
    // out only after we looked, so the stack is looked at again.
    void componentBroughtToFront(juce::Component& c) override
    {
        // JUCE gives a modal window it brings to the front in answer to a
        // click on a window it blocks its first control: the keys go back to
        // where they were in it, for a moment. A press in the window itself
        // chooses where they go.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* under = mouse.getComponentUnderMouse();
        const bool pressedInIt = mouse.isDragging() && (under == &c || c.isParentOf(under));
        if (auto* m = find(&c); m != nullptr && m->shown && !pressedInIt && !raisingForFocus()
                                && !c.isCurrentlyBlockedByAnotherModalComponent()
                                && !WindowStacking::anotherProgramHasTheKeys(windowsOfOurs()))
            if (auto* had = lastFocusIn(&c); had != nullptr && had->getWantsKeyboardFocus())
                giveFocus(*had, 25, true);
        restackSoon();
        lookAtTheStackLater();
    }

    void lookAtTheStackLater()
    {
        if (std::exchange(lookLaterPosted, true))
            return;
        scheduler().callAfterDelay(250, [] {
            if (auto* m = getInstanceWithoutCreating())
                m->restack();
            scheduler().callAfterDelay(750, [] {
                if (auto* m = getInstanceWithoutCreating()) {
                    m->lookLaterPosted = false;
                    m->restack();
                }
            });
        });
    }

    void componentMovedOrResized(juce::Component& c, bool, bool) override
    {
        if (auto* m = find(&c); m != nullptr && m->shown)
            m->screenArea = c.getScreenBounds();
        for (auto& p : passing)
            if (p.window == &c)
                p.area = c.getScreenBounds();
    }

    void componentBeingDeleted(juce::Component& c) override
    {
        if (passed(c))
            return;
        auto* m = find(&c);
        if (m == nullptr)
            return;
        unwatch(c);
        if (m->shown)
            hidden(*m);
        windows.erase(std::find_if(windows.begin(), windows.end(), [m](auto& w) { return w.get() == m; }));
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        auto* top = topLevelOf(e.eventComponent);
        if (auto* m = find(top); m != nullptr && !top->isCurrentlyBlockedByAnotherModalComponent())
            activate(*m);
        restackSoon();
    }

    void mouseUp(const juce::MouseEvent&) override { watchPassingWindows(); }

    // A key that the control the model gave the keys to left to its window,
    // Tab moving them to the next field say, is the musician's own choice:
    // the model asks for the keys no more. (Keys typed before the control had
    // them, or in another window, end nothing.)
    bool keyPressed(const juce::KeyPress&, juce::Component* window) override
    {
        if (auto* target = asked.target.getComponent();
            target != nullptr && topLevelOf(target) == window && target->hasKeyboardFocus(true)) {
            ++latestFocusRequest();
            runningFocusRequest() = 0;
        }
        return false;
    }

    void globalFocusChanged(juce::Component* focused) override
    {
        // A list opened from the keys, or one that took them, is watched too.
        watchPassingWindows();
        auto* window = topLevelOf(focused);
        if (window == nullptr)
            return;
        if (keysGoWhereAsked(*window))
            return;
        lastFocused.erase(std::remove_if(lastFocused.begin(), lastFocused.end(),
                                         [window](auto& f) { return f.window == nullptr || f.window == window; }),
                          lastFocused.end());
        lastFocused.push_back({ window, focused });
    }

    struct LastFocus {
        Safe window, focused;
    };
    struct Passing {
        Safe window;
        juce::Rectangle<int> area;
    };

    static constexpr int frameMargin = 40;

    std::vector<std::unique_ptr<Managed>> windows;  // in the order they were last used
    std::vector<LastFocus> lastFocused;
    std::vector<Passing> passing;
    Safe mainWindow;
    FocusRequest asked;  // the latest focus request
    bool restackPosted = false;
    bool lookLaterPosted = false;
};

JUCE_IMPLEMENT_SINGLETON(Model)

Model& model() { return *Model::getInstance(); }

} // namespace

void setMainWindow(juce::Component* window) { model().setMain(window); }
juce::Component* getMainWindow()
{
    auto* m = Model::getInstanceWithoutCreating();
    return m != nullptr ? m->getMain() : nullptr;
}
void manage(juce::Component& window, juce::Component* owner) { model().manage(window, owner); }
void useScheduler(Scheduler* chosen) { chosenScheduler() = chosen; }
void bringToFront(juce::Component& window) { model().bringToFront(window); }
void giveFocus(juce::Component& target) { model().giveFocus(target); }

void launch(juce::FileChooser& chooser, int flags, std::function<void(const juce::FileChooser&)> onChosen,
            juce::Component* owner)
{
    auto* front = owner != nullptr ? owner : model().front();
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    chooser.launchAsync(flags, std::move(onChosen));
    // Our own chooser window, where the system has none to offer.
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    if (dialog == nullptr || dialog == modalBefore || !dialog->isOnDesktop())
        return;
    manage(*dialog, front);
    // Its file name field takes the keys, and keeps Escape from its Cancel.
    auto* field = dynamic_cast<juce::TextEditor*>(firstTextField(*dialog));
    if (auto* cancel = buttonFor(*dialog, juce::KeyPress(juce::KeyPress::escapeKey));
        field != nullptr && cancel != nullptr && field->onEscapeKey == nullptr)
        field->onEscapeKey = [cancel = juce::Component::SafePointer<juce::Button>(cancel)] {
            if (cancel != nullptr)
                cancel->triggerClick();
        };
}

} // namespace Windows
