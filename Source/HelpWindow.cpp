#include "HelpWindow.h"

const juce::String HelpWindow::helpText = juce::String::fromUTF8(
    "=== Corvanthe v1 - Aide ===\n\nCLAVIER (QWERTY)\n  Z..M       Octave inf\xc3\xa9rieure (Do..Si)\n  Q..P       "
    "Octave sup\xc3\xa9rieure (Do..Si)\n  X          Sustain (hold)\n\nTIRETTES\n  8 tirettes de 0 \xc3\xa0 8 \xe2\x80\x94 "
    "cliquer-glisser\n\nLESLIE\n  L          Activer/d\xc3\xa9sactiver l'effet Leslie\n  F          Choix vitesse "
    "(Lent/Rapide)\n\nVOLUME\n  Molette    Volume principal\n\nMIDI\n  Connectez un clavier MIDI USB pour jouer.\n  "
    "Param\xc3\xa8tres \xe2\x86\x92 Audio/MIDI pour configurer.\n\nPRESETS\n  Fichiers \xe2\x86\x92 Charger / Sauvegarder "
    "les configurations.\n\nPour plus d'informations, consultez README.md.\n");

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
