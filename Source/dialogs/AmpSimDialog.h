// The amplifier and cabinet window: not modal, acting on the engine while it
// is open. Its close button and its Close button only hide it; the owner
// replaces a hidden one the next time it opens the window. It does not show
// itself.
#pragma once

#include "AmpSimComponent.h"

class AmpSimDialog : public juce::DocumentWindow {
public:
    // The title comes from the language file.
    AmpSimDialog(CorvantheAudioEngine& engine, LanguageManager& languageManager);
    ~AmpSimDialog() override;

    void closeButtonPressed() override;

    AmpSimComponent& getContent() { return *content; }

private:
    AmpSimComponent* content;  // owned by the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpSimDialog)
};
