#include "ModalDialogSlot.h"

ModalDialogSlot::~ModalDialogSlot() = default;

void ModalDialogSlot::open(const juce::String& title, std::unique_ptr<juce::Component> content)
{
    openSized(title, std::move(content), std::nullopt);
}

void ModalDialogSlot::openResizable(const juce::String& title, std::unique_ptr<juce::Component> content, int width,
                                    int height)
{
    openSized(title, std::move(content), juce::Point<int>(width, height));
}

void ModalDialogSlot::openSized(const juce::String& title, std::unique_ptr<juce::Component> content,
                                std::optional<juce::Point<int>> resizableSize)
{
    slot.reset();
    auto window = std::make_unique<HidingDialogWindow>(title, juce::Colour(0xff2b2b2b), true, true);
    window->setContentOwned(content.release(), true);
    const auto size = resizableSize.value_or(juce::Point<int>(window->getWidth(), window->getHeight()));
    window->centreWithSize(size.x, size.y);
    window->setResizable(resizableSize.has_value(), false);
    slot.open(std::move(window), Windows::Options().modal());
}

void ModalDialogSlot::close()
{
    if (auto* window = slot.get()) {
        window->hide();
        slot.deleteLater();
    }
}
