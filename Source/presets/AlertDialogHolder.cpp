/*
 * Shows one owned window modally, hands its result to the caller while the window still exists,
 * and deletes it on a later turn of the message loop.
 */
#include "AlertDialogHolder.h"

AlertDialogHolder::~AlertDialogHolder() = default;

void AlertDialogHolder::show(std::unique_ptr<juce::AlertWindow> newWindow, ResultHandler onResult)
{
    window = std::move(newWindow);
    auto* shown = window.get();
    const juce::WeakReference<AlertDialogHolder> holder(this);
    shown->enterModalState(true, juce::ModalCallbackFunction::create([holder, shown, onResult](int result) {
        // A window replaced or deleted meanwhile is not ours to touch.
        if (holder == nullptr || holder->window.get() != shown)
            return;
        shown->setVisible(false);
        // Queued rather than done here, because onResult below still reads the window.
        juce::MessageManager::callAsync([holder, shown] {
            if (holder != nullptr && holder->window.get() == shown)
                holder->window.reset();
        });
        onResult(*shown, result);
    }), false);
}
