#include "AmpSimLauncher.h"

AmpSimLauncher::AmpSimLauncher(CorvantheAudioEngine& e, LanguageManager& l) : engine(e), languageManager(l) {}

void AmpSimLauncher::show()
{
    if (dialog != nullptr && dialog->isVisible()) {
        dialog->toFront(true);
        return;
    }
    // A hidden dialog runs none of its own code any more: it may go now.
    dialog.reset();
    dialog = std::make_unique<AmpSimDialog>(engine, languageManager);
    dialog->setVisible(true);
}
