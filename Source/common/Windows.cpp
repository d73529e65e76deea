#include "Windows.h"

#include "Scheduler.h"
#include "WindowFocus.h"
#include "WindowOrder.h"
#include "XEventWake.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace Windows {

namespace {

using Safe = juce::Component::SafePointer<juce::Component>;

juce::Component* topLevelOf(juce::Component* c) { return c != nullptr ? c->getTopLevelComponent() : nullptr; }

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

// One window of the model: what it was opened from and what had the focus
// there, while it shows.
struct Managed {
    Safe window;
    Safe requestedOwner;
    Safe owner;          // while it shows
    Safe focusInOwner;   // what had the keys in the owner when it opened
    bool shown = false;
    bool escapeCloses = false;
    juce::Rectangle<int> screenArea;
};

// What a window that hides, or a menu that ends, hands the keys back to.
struct HandBack {
    Safe window, owner, focusInOwner;
};

Model*& latestModel()
{
    static Model* latest = nullptr;
    return latest;
}

} // namespace

class Model::State : private juce::ComponentListener,
                     private juce::FocusChangeListener,
                     private juce::KeyListener {
public:
    explicit State(Scheduler& s) : focus(s), order(s, [this] { watchPassingWindows(); })
    {
        // The model's looks at the focus are requests that read the events
        // sent ahead of their replies.
        XEventWake::install();
        juce::Desktop::getInstance().addFocusChangeListener(this);
    }

    ~State() override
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
    }

    void setMain(juce::Component* window)
    {
        if (mainWindow != nullptr)
            unwatch(*mainWindow);
        mainWindow = window;
        order.setMain(window);
        if (window != nullptr)
            watch(*window);
    }

    juce::Component* getMain() const { return mainWindow.getComponent(); }

    void open(juce::Component& window, Options options)
    {
        if (&window == mainWindow.getComponent()) {
            window.setVisible(true);
            lookAtThePointerSoon(window);
            return;
        }
        auto& m = manage(window, nullptr);
        m.escapeCloses = m.escapeCloses || options.escapeCloses;
        if (window.isShowing()) {
            jassert(!options.isModal);  // a window that shows is already as it was opened
            bringToFront(window);
            return;
        }
        if (options.isModal)
            window.enterModalState(false,
                                   options.onModalEnd != nullptr
                                       ? juce::ModalCallbackFunction::create(std::move(options.onModalEnd))
                                       : nullptr,
                                   options.deleteWhenModalEnds);
        else
            window.setVisible(true);
    }

    Managed& manage(juce::Component& window, juce::Component* owner)
    {
        if (auto* m = find(&window))
            return *m;
        auto& m = *windows.emplace_back(std::make_unique<Managed>());
        m.window = &window;
        m.requestedOwner = topLevelOf(owner);
        watch(window);
        if (window.isShowing())
            shown(m);
        return m;
    }

    void bringToFront(juce::Component& window)
    {
        order.used(window);
        order.restackSoon();
        giveFocus(window);
    }

    void giveFocus(juce::Component& target) { focus.ask(target); }

    std::vector<juce::Component*> stepAside(juce::Component& staying)
    {
        std::vector<juce::Component*> hiding;
        for (auto* w : order.byUse())
            if (auto* m = find(w); m != nullptr && m->shown && w != topLevelOf(&staying) && w != mainWindow
                                   && !w->isCurrentlyModal(false))
                hiding.push_back(w);
        for (auto* w : hiding) {
            steppedAside.emplace_back(w);
            Windows::close(*w);
        }
        return hiding;
    }

    void stepBack()
    {
        for (auto& w : std::exchange(steppedAside, {}))
            if (w != nullptr)
                open(*w, {});
    }

    bool passKeysOnInside(juce::Component& window) { return focus.passOnInside(window); }
    juce::Component* lastFocusIn(juce::Component& window) const { return focus.lastIn(&window); }
    void keysMovedInside(juce::Component& window)
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); window.isParentOf(focused))
            focus.remember(focused);
    }

    void showMenu(juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void(int)> onResult)
    {
        const auto back = menuHandBack();
        const juce::WeakReference<State> alive(this);
        // Its window is told of as it is made: its end is this callback's.
        openingOwnMenu = true;
        menu.showMenuAsync(options, [back, onResult = std::move(onResult), alive](int result) {
            if (onResult)
                onResult(result);
            if (alive != nullptr)
                alive->handFocusBack(back);
        });
        openingOwnMenu = false;
        watchPassingWindows();
    }

    void popupOpening(juce::Component& popup)
    {
        // The first of a run: its submenus, or the next menu of a bar the
        // pointer moves along, come while it or another of the run shows.
        if (!popupsOpen) {
            popupsOpen = true;
            popupBack.reset();
            if (!openingOwnMenu)
                popupBack = menuHandBack();
        }
        auto it = std::find_if(passing.begin(), passing.end(), [&popup](auto& p) { return p.window == &popup; });
        if (it == passing.end()) {
            popup.addComponentListener(this);
            it = passing.insert(passing.end(), { &popup, popup.getScreenBounds() });
        }
        it->isPopup = true;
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
        const auto used = focus.windowsByLastUse();
        for (auto w = used.rbegin(); w != used.rend(); ++w)
            if (isFront(*w))
                return *w;
        return mainWindow.getComponent();
    }

private:
    void watch(juce::Component& window)
    {
        window.addComponentListener(this);
        window.addKeyListener(this);
        order.watch(window);
    }

    void unwatch(juce::Component& window)
    {
        window.removeComponentListener(this);
        window.removeKeyListener(this);
        order.unwatch(window);
    }

    Managed* find(const juce::Component* window) const
    {
        for (auto& m : windows)
            if (m->window == window)
                return m.get();
        return nullptr;
    }

    void shown(Managed& m)
    {
        auto* window = m.window.getComponent();
        m.shown = true;
        m.screenArea = window->getScreenBounds();
        auto* owner = m.requestedOwner != nullptr ? m.requestedOwner.getComponent() : front(window);
        // Shown again above the same window (one that stepped aside while
        // the console learned, say), it gives the keys back, when it goes, to
        // where they were the first time, not to what stepped in meanwhile.
        const bool shownAgain = m.owner == owner && m.focusInOwner != nullptr && m.focusInOwner->isShowing();
        m.owner = owner;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (!shownAgain)
            m.focusInOwner = owner != nullptr && focused != nullptr && owner->isParentOf(focused) ? focused
                                                                                                 : focus.lastIn(owner);
        order.shows(*window, m.owner);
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
            juce::MessageManager::callAsync([back, alive = juce::WeakReference<State>(this)] {
                if (alive != nullptr)
                    alive->handFocusBack(back);
            });
        else
            handFocusBack(back);
        order.hides(m.window.getComponent());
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

    // A menu hands the keys back to what had them as it opened.
    HandBack menuHandBack() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* owner = focused != nullptr ? topLevelOf(focused) : front();
        return { nullptr, owner, focused };
    }

    bool aPopupShows() const
    {
        return std::any_of(passing.begin(), passing.end(),
                           [](auto& p) { return p.isPopup && p.window != nullptr && p.window->isShowing(); });
    }

    // One message on, after JUCE's own end of the menu (which raises the
    // window that had the keys with a time the server may ignore) and the
    // choice's own work, which may have opened a window that asks for them.
    void popupGone()
    {
        if (aPopupShows())
            return;
        juce::MessageManager::callAsync([alive = juce::WeakReference<State>(this)] {
            if (alive == nullptr || !alive->popupsOpen || alive->aPopupShows())
                return;
            alive->popupsOpen = false;
            if (auto back = std::exchange(alive->popupBack, std::nullopt))
                alive->handFocusBack(*back);
        });
    }

    void handFocusBack(const HandBack& m)
    {
        // Another window still asks for the keys (the next box of the queue,
        // which a manager may map only later, or a window a menu's choice
        // opened): they are its.
        if (auto* target = focus.askedFor(); target != nullptr && topLevelOf(target) != m.window)
            return;
        // The musician went to another program meanwhile, or another window
        // of ours has the keys: the focus stays there. (Where the window
        // system left them with nobody as the window went, they come back.)
        if (WindowFocus::anotherProgramHasTheKeys())
            return;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (m.window != nullptr && focused != nullptr && focused->isShowing() && topLevelOf(focused) != m.window)
            return;
        juce::Component* target = m.focusInOwner.getComponent();
        if (target == nullptr || !target->isShowing() || !target->getWantsKeyboardFocus()) {
            auto* owner = m.owner != nullptr && m.owner->isShowing() ? m.owner.getComponent() : mainWindow.getComponent();
            target = owner != nullptr ? focus.lastIn(owner) : nullptr;
            if (target == nullptr)
                target = owner;
        }
        if (target != nullptr)
            giveFocus(*target);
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
        const bool wasPopup = it->isPopup;
        passing.erase(it);
        if (wasPopup)
            popupGone();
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

    void componentBroughtToFront(juce::Component& c) override
    {
        // JUCE gives a modal window it brings to the front in answer to a
        // click on a window it blocks its first control: the keys go back to
        // where they were in it, for a moment. A press in the window itself
        // chooses where they go.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* under = mouse.getComponentUnderMouse();
        const bool pressedInIt = mouse.isDragging() && (under == &c || c.isParentOf(under));
        if (auto* m = find(&c); m != nullptr && m->shown && !pressedInIt && !focus.isRaising()
                                && !c.isCurrentlyBlockedByAnotherModalComponent()
                                && !WindowFocus::anotherProgramHasTheKeys())
            if (auto* had = focus.lastIn(&c); had != nullptr && had->getWantsKeyboardFocus())
                focus.ask(*had, 25, true);
        order.restackSoon();
        order.lookAgainLater();
    }

    // JUCE takes the pointer's place in a window from the events that cross
    // it; a window mapped or moved under a still pointer gets none with the
    // place right (the first may come before JUCE knows where the window
    // is), and a key stays drawn under a pointer that is elsewhere until the
    // pointer moves. Asked of the server once the window stands where it is.
    void lookAtThePointerSoon(juce::Component& window)
    {
        juce::MessageManager::callAsync([safe = Safe(&window)] {
            auto* peer = safe != nullptr ? safe->getPeer() : nullptr;
            auto mouse = juce::Desktop::getInstance().getMainMouseSource();
            if (peer == nullptr || mouse.isDragging())
                return;
            const auto pointer = juce::Desktop::getMousePosition();
            auto* under = juce::Desktop::getInstance().findComponentAt(pointer);
            if (under != nullptr && under->getTopLevelComponent() != safe.getComponent())
                return;  // over another window, which has its own events
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal(pointer.toFloat()),
                                   juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        });
    }

    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool) override
    {
        if (wasMoved && &c == mainWindow.getComponent())
            lookAtThePointerSoon(c);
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
        if (m == nullptr) {
            if (&c == mainWindow.getComponent())
                unwatch(c);
            return;
        }
        unwatch(c);
        if (m->shown)
            hidden(*m);
        windows.erase(std::find_if(windows.begin(), windows.end(), [m](auto& w) { return w.get() == m; }));
    }

    bool keyPressed(const juce::KeyPress& key, juce::Component* window) override
    {
        focus.keyReached(*window);
        auto* m = find(window);
        if (m == nullptr || !m->escapeCloses || key != juce::KeyPress::escapeKey)
            return false;
        if (auto* document = dynamic_cast<juce::DocumentWindow*>(window))
            document->closeButtonPressed();
        else
            Windows::close(*window);
        return true;
    }

    void globalFocusChanged(juce::Component* focused) override
    {
        // A list opened from the keys, or one that took them, is watched too.
        watchPassingWindows();
        focus.keysMoved(focused);
    }

    struct Passing {
        Safe window;
        juce::Rectangle<int> area;
        bool isPopup = false;  // told by popupOpening
    };

    static constexpr int frameMargin = 40;

    WindowFocus focus;
    std::vector<std::unique_ptr<Managed>> windows;
    std::vector<Passing> passing;
    std::vector<Safe> steppedAside;  // while the console learns
    Safe mainWindow;
    WindowOrder order;
    bool openingOwnMenu = false;
    bool popupsOpen = false;             // from the first popup of a run till the last goes
    std::optional<HandBack> popupBack;   // none for showMenu's, whose callback hands back

    JUCE_DECLARE_WEAK_REFERENCEABLE(State)
};

namespace {

// The model of a program or test that made none of its own.
struct FallbackModel : juce::DeletedAtShutdown {
    Model model { Scheduler::system() };
};

} // namespace

Model::Model(Scheduler& scheduler) : state(std::make_unique<State>(scheduler)), previous(latestModel())
{
    latestModel() = this;
}

Model::~Model()
{
    // Models may go in any order: the one made after this one falls back on
    // the one made before it.
    for (auto** link = &latestModel(); *link != nullptr; link = &(*link)->previous)
        if (*link == this) {
            *link = previous;
            break;
        }
}

// The state of the latest model still alive, if any.
Model::State* latestState() { return latestModel() != nullptr ? latestModel()->state.get() : nullptr; }

namespace {

Model::State& state()
{
    if (latestModel() == nullptr)
        new FallbackModel();
    return *latestState();
}

} // namespace

void open(juce::Component& window, Options options) { state().open(window, std::move(options)); }

void close(juce::Component& window)
{
    if (window.isCurrentlyModal(false))
        window.exitModalState(0);
    window.setVisible(false);
}

void bringToFront(juce::Component& window) { state().bringToFront(window); }

void showMenu(juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void(int)> onResult)
{
    state().showMenu(std::move(menu), options, std::move(onResult));
}

void popupOpening(juce::Component& popupWindow) { state().popupOpening(popupWindow); }

void giveFocus(juce::Component& target) { state().giveFocus(target); }
bool passKeysOnInside(juce::Component& window) { return state().passKeysOnInside(window); }
juce::Component* lastFocusIn(juce::Component& window) { return state().lastFocusIn(window); }
void keysMovedInside(juce::Component& window) { state().keysMovedInside(window); }

std::vector<juce::Component*> stepAside(juce::Component& staying) { return state().stepAside(staying); }
void stepBack() { state().stepBack(); }

void setMainWindow(juce::Component* window) { state().setMain(window); }
juce::Component* getMainWindow()
{
    auto* model = latestState();
    return model != nullptr ? model->getMain() : nullptr;
}

void launch(juce::FileChooser& chooser, int flags, std::function<void(const juce::FileChooser&)> onChosen,
            juce::Component* owner)
{
    auto& model = state();
    auto* front = owner != nullptr ? owner : model.front();
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    chooser.launchAsync(flags, std::move(onChosen));
    // Our own chooser window, where the system has none to offer.
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    if (dialog == nullptr || dialog == modalBefore || !dialog->isOnDesktop())
        return;
    model.manage(*dialog, front);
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
