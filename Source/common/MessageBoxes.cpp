#include "MessageBoxes.h"

#include <deque>
#include <optional>
#include <utility>

namespace MessageBoxes {

namespace {

struct Line {
    std::deque<std::function<void(Closed)>> waiting;
    bool busy = false;  // a box or window of the line shows
    bool held = false;
    // Bumped when the line is dropped, so a box of the old line closing late
    // does not start the new one.
    int generation = 0;
    juce::Component::SafePointer<juce::Component> mainWindow;
    std::optional<FocusReturn> focusBefore;  // while the line is busy
};

Line& line()
{
    static Line current;
    return current;
}

void showNext()
{
    auto& l = line();
    if (l.busy || l.held)
        return;
    if (l.waiting.empty()) {
        if (auto focus = std::exchange(l.focusBefore, std::nullopt))
            focus->handBack();
        return;
    }
    if (!l.focusBefore)
        l.focusBefore.emplace();
    auto open = std::move(l.waiting.front());
    l.waiting.pop_front();
    l.busy = true;
    auto done = std::make_shared<bool>(false);
    open([generation = l.generation, done] {
        if (*done || line().generation != generation)
            return;
        *done = true;
        line().busy = false;
        showNext();
    });
}

void drop()
{
    auto& l = line();
    l.waiting.clear();
    l.busy = false;
    l.held = false;
    l.focusBefore.reset();
    ++l.generation;
}

// Each request to keep the focus somewhere ends the one before, so two
// windows never pull it back and forth.
int& latestFocusRequest()
{
    static int latest = 0;
    return latest;
}

// A window manager may stack or focus a window only after it was mapped:
// asked again for a short while, until the window has the focus.
void keepFocusIn(juce::Component::SafePointer<juce::Component> target, int request, int triesLeft)
{
    if (request != latestFocusRequest() || target == nullptr || !target->isShowing()
        || target->isCurrentlyBlockedByAnotherModalComponent())
        return;
    auto* peer = target->getPeer();
    if (peer != nullptr && peer->isFocused() && target->hasKeyboardFocus(true))
        return;
    target->getTopLevelComponent()->toFront(true);
    target->grabKeyboardFocus();
    if (triesLeft > 0)
        juce::Timer::callAfterDelay(20, [target, request, triesLeft] { keepFocusIn(target, request, triesLeft - 1); });
}

void startKeepingFocusIn(juce::Component* target) { keepFocusIn(target, ++latestFocusRequest(), 150); }

// JUCE's alert window with JUCE's numbering: 1, 2, ... for the buttons, 0 for
// the last of several; Return presses the first, Escape the last of several.
juce::AlertWindow* makeAlert(const Box& box)
{
    auto* window = new juce::AlertWindow(box.title, box.message, box.icon, line().mainWindow.getComponent());
    const auto buttons = box.buttons.isEmpty() ? juce::StringArray { "OK" } : box.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool isLast = i == buttons.size() - 1 && buttons.size() > 1;
        window->addButton(buttons[i], isLast ? 0 : i + 1,
                          i == 0 ? juce::KeyPress(juce::KeyPress::returnKey)
                                 : isLast ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    return window;
}

void openAlert(juce::AlertWindow* window, std::function<void(int)> onClose)
{
    // Deleted by the modal manager after the callback has run.
    window->enterModalState(true, juce::ModalCallbackFunction::create(std::move(onClose)), true);
    bringToFront(*window);
}

void presentWithJuce(const Box& box, ResultCallback onResult)
{
    openAlert(makeAlert(box), [onResult = std::move(onResult)](int result) {
        if (onResult)
            onResult(result);
    });
}

void promptWithJuce(const Box& box, const juce::String& initialText, PromptCallback onResult)
{
    auto* window = makeAlert(box);
    window->addTextEditor("text", initialText);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow(window);
    openAlert(window, [safeWindow, onResult = std::move(onResult)](int result) {
        const auto text = safeWindow != nullptr ? safeWindow->getTextEditorContents("text") : juce::String();
        if (onResult)
            onResult(result, text);
    });
}

Presenter& presenter()
{
    static Presenter current;
    return current;
}

PromptPresenter& promptPresenter()
{
    static PromptPresenter current;
    return current;
}

void present(const Box& box, ResultCallback onResult)
{
    if (presenter())
        presenter()(box, std::move(onResult));
    else
        presentWithJuce(box, std::move(onResult));
}

} // namespace

void show(const Box& box, ResultCallback onResult)
{
    if (box.aboutFrontWindow) {
        present(box, std::move(onResult));
        return;
    }
    showWindow([box, onResult = std::move(onResult)](Closed closed) {
        present(box, [onResult, closed](int result) {
            if (onResult)
                onResult(result);
            closed();
        });
    });
}

void showMessage(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                 const juce::String& button)
{
    show({ icon, title, message, { button } });
}

void prompt(const Box& box, const juce::String& initialText, PromptCallback onResult)
{
    showWindow([box, initialText, onResult = std::move(onResult)](Closed closed) {
        PromptCallback answered = [onResult, closed](int result, const juce::String& text) {
            if (onResult)
                onResult(result, text);
            closed();
        };
        if (promptPresenter())
            promptPresenter()(box, initialText, std::move(answered));
        else
            promptWithJuce(box, initialText, std::move(answered));
    });
}

void showWindow(std::function<void(Closed)> open)
{
    line().waiting.push_back(std::move(open));
    showNext();
}

void holdForMainWindow() { line().held = true; }

void setMainWindow(juce::Component* window)
{
    line().mainWindow = window;
    line().held = false;
    showNext();
}

juce::Component* getMainWindow() { return line().mainWindow.getComponent(); }

void bringToFront(juce::Component& window) { startKeepingFocusIn(&window); }

FocusReturn::FocusReturn() : focused(juce::Component::getCurrentlyFocusedComponent()) {}

void FocusReturn::handBack() const
{
    // The musician went to another program meanwhile: the focus stays there.
    if (!juce::Process::isForegroundProcess())
        return;
    startKeepingFocusIn(focused != nullptr ? focused.getComponent() : getMainWindow());
}

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
    drop();
}

void setPromptPresenter(PromptPresenter p)
{
    promptPresenter() = std::move(p);
    drop();
}

} // namespace MessageBoxes
