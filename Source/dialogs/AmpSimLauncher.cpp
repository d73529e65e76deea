#include "AmpSimLauncher.h"

AmpSimLauncher::AmpSimLauncher(CorvantheAudioEngine& e, LanguageManager& l) : engine(e), languageManager(l) {}

void AmpSimLauncher::show()
{
    if (slot.bringToFrontOrClear())
        return;
    slot.open(std::make_unique<AmpSimDialog>(engine, languageManager));
}
