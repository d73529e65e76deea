#include "ModalDialogSlot.h"

ModalDialogSlot::~ModalDialogSlot() = default;

bool ModalDialogSlot::bringToFront()
{
    if (window == nullptr || !window->isVisible())
        return false;
    window->toFront(true);
    return true;
}

void ModalDialogSlot::open(const juce::String& title, std::unique_ptr<juce::Component> content)
{
    window.reset();
    window = std::make_unique<HidingDialogWindow>(title, juce::Colour(0xff2b2b2b), true, true);
    window->setContentOwned(content.release(), true);
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setVisible(true);
    window->setResizable(false, false);
    window->enterModalState(true, nullptr, false);
}

void ModalDialogSlot::close()
{
    if (window == nullptr)
        return;
    window->hide();
    juce::Component::SafePointer<juce::Component> closing(window.get());
    juce::MessageManager::callAsync([self = juce::WeakReference<ModalDialogSlot>(this), closing] {
        // Only the window that was closed: a later open may have replaced it.
        if (self != nullptr && closing != nullptr && self->window.get() == closing.getComponent())
            self->window.reset();
    });
}
