#include "HelpWindow.h"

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
    "  8 tirettes de 0 \xc3\xa0 8 \xe2\x80\x94 cliquer-glisser\n"
    "\n"
    "LESLIE\n"
    "  Espace     Choix vitesse (Lent/Rapide)\n"
    "\n"
    "AIDE\n"
    "  F1         Cette fen\xc3\xaatre\n"
    "\n"
    "VOLUME\n"
    "  Molette    Volume principal\n"
    "\n"
    "MIDI\n"
    "  Connectez un clavier MIDI USB pour jouer.\n"
    "  Param\xc3\xa8tres \xe2\x86\x92 Audio/MIDI pour configurer.\n"
    "\n"
    "PRESETS\n"
    "  Fichiers \xe2\x86\x92 Charger / Sauvegarder les configurations.\n"
    "\n"
    "Pour plus d'informations, consultez README.md.\n");

HelpWindow::HelpWindow()
    : DocumentWindow("Corvanthe - Aide",
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setMultiLine(true, true);
    editor->setReadOnly(true);
    editor->setFont(juce::Font(14.0f));
    editor->setText(helpText, false);
    editor->setSize(480, 400);
    setContentOwned(editor.release(), true);
    setResizable(true, false);
    centreWithSize(500, 440);
    setVisible(true);
    toFront(true);
}
