/*
 * Shows a fixed French help text in a read-only editor with a close button below it. That button
 * and the window's own both end in closeButtonPressed(), which hands the window to
 * Windows::close(). In the text, accented letters are UTF-8 hex escapes; a literal is split where
 * the next letter is itself a hex digit, as in "dalier", because the escape would otherwise
 * swallow it.
 */
#include "HelpWindow.h"

#include "common/Windows.h"

// What the computer keys do: the manual given the keys by a click plays
// them; Space and F1 are the console's own.
const juce::String HelpWindow::helpText = juce::String::fromUTF8(
    "=== Corvanthe v1 - Aide ===\n"
    "\n"
    "CLAVIER DE L'ORDINATEUR\n"
    "  Un clic sur un clavier (manuel) lui donne les touches.\n"
    "  A S D F G H J K L ;   Touches blanches, Do5 \xc3\xa0 Mi6\n"
    "  W E T Y U O P         Touches noires\n"
    "  Le p\xc3\xa9" "dalier se joue \xc3\xa0 la souris.\n"
    "\n"
    "TIRETTES\n"
    "  21 tirettes de neuf positions (0 \xc3\xa0 8) \xe2\x80\x94 cliquer-glisser\n"
    "  9 au clavier sup\xc3\xa9rieur, 9 \xc3\xa0 l'inf\xc3\xa9rieur, 3 au p\xc3\xa9" "dalier.\n"
    "\n"
    "LESLIE\n"
    "  Espace     Choix vitesse (Lent/Rapide)\n"
    "\n"
    "AIDE\n"
    "  F1         Cette fen\xc3\xaatre\n"
    "\n"
    "VOLUME\n"
    "  Bouton Expression de la console.\n"
    "\n"
    "MIDI\n"
    "  Connectez un clavier MIDI USB pour jouer.\n"
    "  Options \xe2\x86\x92 Audio/MIDI... pour configurer.\n"
    "\n"
    "PRESETS\n"
    "  Touches de presets \xc3\xa0 gauche des claviers ; SET puis une\n"
    "  touche enregistre la registration. Liste des banques \xe2\x86\x92\n"
    "  Exporter Bank... / Importer Bank...\n"
    "\n"
    "MENUS\n"
    "  Options, Record, Advanced, Help.\n"
    "\n"
    "Help \xe2\x86\x92 User Manual... pour le manuel complet.\n");

namespace {

// The text, and a close button of its own: without a window manager the
// window has no title bar to close it by.
class HelpContent : public juce::Component {
public:
    // The close action comes in as a callback, so the content needs no knowledge of its window.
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
        // At 500 by 440 the bottom 40 pixels hold the button, 90 by 28 at the right, and the text
        // gets 480 by 390.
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
    // Capturing this is sound because the window owns the content, which therefore does not
    // outlive it.
    auto content = std::make_unique<HelpContent>([this] { closeButtonPressed(); });
    // The window takes over the released pointer. False means it does not follow the content's
    // size; centreWithSize() below sets it.
    setContentOwned(content.release(), false);
    setResizable(true, false);
    centreWithSize(500, 440);
}

void HelpWindow::closeButtonPressed() { Windows::close(*this); }
