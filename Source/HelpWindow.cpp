#include "HelpWindow.h"

#include "common/Windows.h"

const juce::String HelpWindow::helpText = juce::String::fromUTF8(
    "=== Corvanthe v1 - Aide ===\n\nCLAVIER (QWERTY)\n  Z..M       Octave inf\xc3\xa9rieure (Do..Si)\n  Q..P       "
    "Octave sup\xc3\xa9rieure (Do..Si)\n  X          Sustain (hold)\n\nTIRETTES\n  8 tirettes de 0 \xc3\xa0 8 \xe2\x80\x94 "
    "cliquer-glisser\n\nLESLIE\n  L          Activer/d\xc3\xa9sactiver l'effet Leslie\n  F          Choix vitesse "
    "(Lent/Rapide)\n\nVOLUME\n  Molette    Volume principal\n\nMIDI\n  Connectez un clavier MIDI USB pour jouer.\n  "
    "Param\xc3\xa8tres \xe2\x86\x92 Audio/MIDI pour configurer.\n\nPRESETS\n  Fichiers \xe2\x86\x92 Charger / Sauvegarder "
    "les configurations.\n\nPour plus d'informations, consultez README.md.\n");

namespace {

// The text, and a close button of its own: without a window manager the
// window has no title bar to close it by.
class HelpContent : public juce::Component {
public:
    explicit HelpContent(std::function<void()> onClose)
    {
        text.setMultiLine(true, true);
        text.setReadOnly(true);
        // Escape reaches the window, which closes.
        text.setEscapeAndReturnKeysConsumed(false);
        text.setFont(juce::Font(14.0f));
        text.setText(HelpWindow::helpText, false);
        addAndMakeVisible(text);
        closeButton.onClick = std::move(onClose);
        addAndMakeVisible(closeButton);
        setSize(500, 440);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto buttonRow = area.removeFromBottom(40).reduced(10, 6);
        closeButton.setBounds(buttonRow.removeFromRight(90));
        text.setBounds(area.reduced(10, 0).withTrimmedTop(10));
    }

private:
    juce::TextEditor text;
    juce::TextButton closeButton { "Fermer" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpContent)
};

} // namespace

HelpWindow::HelpWindow()
    : DocumentWindow("Corvanthe - Aide",
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    auto content = std::make_unique<HelpContent>([this] { closeButtonPressed(); });
    setContentOwned(content.release(), false);
    setResizable(true, false);
    centreWithSize(500, 440);
}

void HelpWindow::closeButtonPressed() { Windows::close(*this); }
