#include "ModalDialogSlot.h"

ModalDialogSlot::~ModalDialogSlot() = default;

void ModalDialogSlot::open(const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height)
{
    openSized(title, std::move(content), width, height, false);
}

void ModalDialogSlot::openResizable(const juce::String& title, std::unique_ptr<juce::Component> content, int width,
                                    int height)
{
    openSized(title, std::move(content), width, height, true);
}

void ModalDialogSlot::openSized(const juce::String& title, std::unique_ptr<juce::Component> content, int width,
                                int height, bool resizable)
{
    slot.reset();
    auto window = std::make_unique<HidingDialogWindow>(title, juce::Colour(0xff2b2b2b), true, true);
    window->setContentOwned(content.release(), true);
    // The size is the window's own, title bar and frame included: sized to
    // the content, the window would be that much larger. Made resizable
    // first: its thicker frame would otherwise be added around the content.
    window->setResizable(resizable, false);
    window->centreWithSize(width, height);
    slot.open(std::move(window), Windows::Options().modal());
}

void ModalDialogSlot::close()
{
    if (auto* window = slot.get()) {
        window->hide();
        slot.deleteLater();
    }
}
