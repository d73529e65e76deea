#include "UIKeyboardNoteHandler.h"

UIKeyboardNoteHandler::UIKeyboardNoteHandler(NoteHolders* notesToUse, int manualIndex, const Scheduler& clockToUse)
    : notes(notesToUse), manual(manualIndex), clock(clockToUse)
{
}

UIKeyboardNoteHandler::~UIKeyboardNoteHandler() = default;

bool UIKeyboardNoteHandler::isPlayed(int midiChannel, int note)
{
    return midiChannel >= 1 && midiChannel <= 16 && midiChannel != displayOnlyChannel && note >= 0 && note <= 127;
}

void UIKeyboardNoteHandler::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    if (!isPlayed(midiChannel, note))
        return;
    const auto index = static_cast<size_t>(note);
    auto& heldOnChannel = held[static_cast<size_t>(midiChannel - 1)];
    const juce::uint32 now = clock.getMillisecondCounter();
    // Only a note-on that follows one of its own without a release: a note-on
    // right after a note-off is a new press, however fast the two came in.
    if (heldOnChannel[index] && now - lastNoteOnTime[index] < repeatWindowMs)
        return;
    heldOnChannel.set(index);
    lastNoteOnTime[index] = now;

    // At least 1: a note-on of velocity 0 would mean a note-off to the engine
    // and in the recording (a click at a key's very top gives 0).
    const int velocityByte = juce::jlimit(1, 127, static_cast<int>(velocity * 127.0f));
    if (notes != nullptr)
        notes->press(manual, note, NoteHolders::screen(midiChannel), velocityByte);
}

void UIKeyboardNoteHandler::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float)
{
    if (!isPlayed(midiChannel, note))
        return;
    held[static_cast<size_t>(midiChannel - 1)].reset(static_cast<size_t>(note));
    if (notes != nullptr)
        notes->release(manual, note, NoteHolders::screen(midiChannel));
}
