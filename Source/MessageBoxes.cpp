#include "MessageBoxes.h"

namespace MessageBoxes {

namespace {

void presentWithJuce(const Box& box, ResultCallback onResult)
{
    auto options = juce::MessageBoxOptions().withIconType(box.icon).withTitle(box.title).withMessage(box.message);
    const auto buttons = box.buttons.isEmpty() ? juce::StringArray { "OK" } : box.buttons;
    for (const auto& b : buttons)
        options = options.withButton(b);
    juce::AlertWindow::showAsync(options, [onResult = std::move(onResult)](int result) {
        if (onResult)
            onResult(result);
    });
}

Presenter& presenter()
{
    static Presenter current;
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

void setPresenter(Presenter p) { presenter() = std::move(p); }

} // namespace MessageBoxes
