/*
 * Moves note-ons and programme changes from the calling thread to both preset keyboards through
 * posted calls, so each handler returns without waiting for a key to be pressed.
 */
#include "PresetMidiRouter.h"

#include "PresetKeyboard.h"

PresetMidiRouter::PresetMidiRouter(PresetKeyboard* upper, PresetKeyboard* lower)
    : upperKeyboard(upper), lowerKeyboard(lower)
{
}

void PresetMidiRouter::handleNoteOn(int channel, int note, int velocity) const
{
    // The pointers are captured by value rather than through this, so a call already posted stays
    // valid after the router is gone.
    juce::MessageManager::callAsync([upper = upperKeyboard, lower = lowerKeyboard, channel, note, velocity] {
        for (auto* keyboard : { upper.getComponent(), lower.getComponent() })
            if (keyboard != nullptr)
                keyboard->handleMidiNote(channel, note, velocity);
    });
}

void PresetMidiRouter::handleProgramChange(int channel, int program) const
{
    juce::MessageManager::callAsync([upper = upperKeyboard, lower = lowerKeyboard, channel, program] {
        for (auto* keyboard : { upper.getComponent(), lower.getComponent() })
            if (keyboard != nullptr)
                keyboard->handleMidiProgramChange(channel, program);
    });
}
