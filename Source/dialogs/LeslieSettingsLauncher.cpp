#include "LeslieSettingsLauncher.h"

LeslieSettingsLauncher::LeslieSettingsLauncher(LeslieController& c, LanguageManager& l, Scheduler& s)
    : controller(c), languageManager(l), scheduler(s)
{
}

LeslieSettingsLauncher::~LeslieSettingsLauncher() = default;

AdvancedSettingsDialog* LeslieSettingsLauncher::getDialog() const
{
    return window != nullptr ? dynamic_cast<AdvancedSettingsDialog*>(window->getContentComponent()) : nullptr;
}

void LeslieSettingsLauncher::show()
{
    if (window != nullptr && window->isVisible()) {
        window->toFront(true);
        return;
    }
    window.reset();

    auto dialog = std::make_unique<AdvancedSettingsDialog>(languageManager, scheduler);
    dialog->leslieController = &controller;
    dialog->loadFromController();
    auto* editor = dialog.get();
    // The dialog lives in the window the launcher owns, so these never outlive the launcher.
    editor->onSave = [this, editor] {
        editor->applyToController();
        close();
    };
    editor->onReset = [this, editor] {
        controller.resetToDefaults();
        editor->loadFromController();
    };
    editor->onCancel = [this] { close(); };

    window = std::make_unique<HidingDialogWindow>("Advanced Leslie Settings", juce::Colour(0xff2b2b2b), true, true);
    window->setContentOwned(dialog.release(), true);
    window->centreWithSize(900, 800);
    window->setVisible(true);
    window->setResizable(true, false);
    window->enterModalState(true, nullptr, false);
}

void LeslieSettingsLauncher::close()
{
    if (window == nullptr)
        return;
    window->hide();
    juce::Component::SafePointer<juce::Component> closing(window.get());
    juce::MessageManager::callAsync([self = juce::WeakReference<LeslieSettingsLauncher>(this), closing] {
        // Only the window that was closed: show() may have replaced it since.
        if (self != nullptr && closing != nullptr && self->window.get() == closing.getComponent())
            self->window.reset();
    });
}
