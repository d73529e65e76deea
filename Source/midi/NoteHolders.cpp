/*
 * Keeps a list of holders for each note and turns changes of that list into strikes and releases.
 * A press or release looks up its note's list under the lock, edits it, and goes on to the engine
 * and then the callbacks only when the note starts, is struck again or ends. The mutex is not
 * recursive, so a callback that calls press, release or releaseAll on the same object would
 * deadlock.
 */
#include "NoteHolders.h"

#include <algorithm>

bool NoteHolders::Holder::operator==(const Holder& other) const
{
    return onScreen == other.onScreen && channel == other.channel && note == other.note && device == other.device;
}

NoteHolders::NoteHolders(CorvantheAudioEngine* engineToUse) : engine(engineToUse) {}

bool NoteHolders::isNote(int manual, int note)
{
    return juce::isPositiveAndBelow(manual, numManuals) && juce::isPositiveAndBelow(note, 128);
}

std::vector<NoteHolders::Holder>& NoteHolders::holdersOf(int manual, int note)
{
    // Rows of 128 notes per manual: manual 2, note 60 is slot 316 of 384. The index is not checked
    // here, so callers keep to isNote's range.
    return held[static_cast<size_t>(manual * 128 + note)];
}

void NoteHolders::press(int manual, int note, const Holder& holder, int velocity)
{
    if (!isNote(manual, note))
        return;
    if (silent) {
        if (onSilentPress)
            onSilentPress();
        return;
    }
    const std::lock_guard<std::mutex> guard(lock);
    auto& holders = holdersOf(manual, note);
    const bool restrike = std::find(holders.begin(), holders.end(), holder) != holders.end();
    if (!restrike)
        holders.push_back(holder);
    const bool starts = holders.size() == 1 && !restrike;
    // A further holder joins a note that sounds already.
    if (!starts && !restrike)
        return;
    if (engine != nullptr)
        engine->handleNoteOn(manual, note, velocity);
    // To onPlayed a velocity of 0 means a note-off, so a press is reported as at least 1.
    if (onPlayed)
        onPlayed(manual, note, juce::jlimit(1, 127, velocity));
    if (starts && onSoundingChanged)
        onSoundingChanged(manual, note, true);
}

void NoteHolders::release(int manual, int note, const Holder& holder)
{
    if (!isNote(manual, note))
        return;
    const std::lock_guard<std::mutex> guard(lock);
    auto& holders = holdersOf(manual, note);
    const auto found = std::find(holders.begin(), holders.end(), holder);
    // Also the way out for a key let go after releaseAll has forgotten its hold.
    if (found == holders.end())
        return;
    holders.erase(found);
    if (!holders.empty())
        return;
    if (engine != nullptr)
        engine->handleNoteOff(manual, note);
    if (onPlayed)
        onPlayed(manual, note, 0);
    if (onSoundingChanged)
        onSoundingChanged(manual, note, false);
}

void NoteHolders::releaseAll()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Under the lock: a note pressed meanwhile is either ended here or struck after.
    if (engine != nullptr && engine->isRunning())
        engine->handleAllNotesOff();
    for (int manual = 0; manual < numManuals; ++manual)
        for (int note = 0; note < 128; ++note) {
            auto& holders = holdersOf(manual, note);
            if (holders.empty())
                continue;
            holders.clear();
            if (onPlayed)
                onPlayed(manual, note, 0);
            if (onSoundingChanged)
                onSoundingChanged(manual, note, false);
        }
}
