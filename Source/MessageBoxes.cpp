/*
 * Sends each box to a replaceable presenter function, or to a JUCE alert window while none is set.
 * With JUCE's windows, show and prompt return at once and the answer arrives later through the
 * callback, so callers must not expect a result on return. The two presenters are set separately
 * and shared by the whole program.
 */
#include "MessageBoxes.h"

namespace MessageBoxes {

namespace {

void presentWithJuce(const Box& box, ResultCallback onResult)
{
    auto options = juce::MessageBoxOptions().withIconType(box.icon).withTitle(box.title).withMessage(box.message);
    // A box needs at least one button to be answered, so an empty list becomes a single "OK".
    const auto buttons = box.buttons.isEmpty() ? juce::StringArray { "OK" } : box.buttons;
    for (const auto& b : buttons)
        options = options.withButton(b);
    juce::AlertWindow::showAsync(options, [onResult = std::move(onResult)](int result) {
        // The callback may be empty, as it is from showMessage, and calling an empty std::function
        // throws.
        if (onResult)
            onResult(result);
    });
}

void promptWithJuce(const Box& box, const juce::String& initialText, PromptCallback onResult)
{
    auto* window = new juce::AlertWindow(box.title, box.message, box.icon);
    window->addTextEditor("text", initialText);
    const auto buttons = box.buttons.isEmpty() ? juce::StringArray { "OK" } : box.buttons;
    // JUCE's numbering: 1, 2, ... for the buttons, 0 for the last of several.
    for (int i = 0; i < buttons.size(); ++i) {
        // Three buttons get 1, 2 and 0. A lone button is not treated as last and gets 1, so that 0
        // does not stand for its click.
        const bool isLast = i == buttons.size() - 1 && buttons.size() > 1;
        // Return presses the first button and Escape the last of several; those between have no
        // key.
        window->addButton(buttons[i], isLast ? 0 : i + 1,
                          i == 0 ? juce::KeyPress(juce::KeyPress::returnKey)
                                 : isLast ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    // The window is deleted after the callback has run.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow(window);
    // The final argument has JUCE delete the window once it is dismissed. Should it be destroyed
    // earlier, the safe pointer is null and the callback gets empty text.
    window->enterModalState(true, juce::ModalCallbackFunction::create([safeWindow, onResult = std::move(onResult)](int result) {
        const auto text = safeWindow != nullptr ? safeWindow->getTextEditorContents("text") : juce::String();
        if (onResult)
            onResult(result, text);
    }), true);
}

Presenter& presenter()
{
    // Built on first use and empty at first, which selects JUCE's own window.
    static Presenter current;
    return current;
}

PromptPresenter& promptPresenter()
{
    static PromptPresenter current;
    return current;
}

} // namespace

void show(const Box& box, ResultCallback onResult)
{
    if (presenter())
        presenter()(box, std::move(onResult));
    else
        presentWithJuce(box, std::move(onResult));
}

void showMessage(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                 const juce::String& button)
{
    show({ icon, title, message, { button } });
}

void prompt(const Box& box, const juce::String& initialText, PromptCallback onResult)
{
    if (promptPresenter())
        promptPresenter()(box, initialText, std::move(onResult));
    else
        promptWithJuce(box, initialText, std::move(onResult));
}

void setPresenter(Presenter p) { presenter() = std::move(p); }

void setPromptPresenter(PromptPresenter p) { promptPresenter() = std::move(p); }

} // namespace MessageBoxes
