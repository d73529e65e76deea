/*
 * Wraps the amplifier controls in a window sized to them and sends both ways of closing, the title
 * bar's and the panel's own button, through closeButtonPressed.
 */
#include "AmpSimDialog.h"

#include "common/Windows.h"

AmpSimDialog::AmpSimDialog(CorvantheAudioEngine& engine, LanguageManager& languageManager)
    : juce::DocumentWindow(languageManager.getText(LanguageKeys::ampSimTitle), juce::Colour(0xff2a2a2a),
                           juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    auto component = std::make_unique<AmpSimComponent>(engine, languageManager);
    component->onClose = [this] { closeButtonPressed(); };
    // Taken before release() empties the unique_ptr and the window becomes the owner.
    content = component.get();
    setContentOwned(component.release(), true);
    centreWithSize(getWidth(), getHeight());
    setResizable(false, false);
}

AmpSimDialog::~AmpSimDialog() = default;

void AmpSimDialog::closeButtonPressed() { Windows::close(*this); }
