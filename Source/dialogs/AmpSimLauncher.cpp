#include "AmpSimLauncher.h"

AmpSimLauncher::AmpSimLauncher(CorvantheAudioEngine& e, LanguageManager& l) : engine(e), languageManager(l) {}

void AmpSimLauncher::show()
{
    if (slot.bringToFrontOrClear())
        return;
    // Escape closes it as its close button does, and the keys go back.
    slot.open(std::make_unique<AmpSimDialog>(engine, languageManager), Windows::Options().closedByEscape());
}
