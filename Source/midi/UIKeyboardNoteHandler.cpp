#include "UIKeyboardNoteHandler.h"

UIKeyboardNoteHandler::UIKeyboardNoteHandler(CorvantheAudioEngine* engineToUse, int manualIndex,
                                             const Scheduler& clockToUse)
    : engine(engineToUse), manual(manualIndex), clock(clockToUse)
{
}

UIKeyboardNoteHandler::~UIKeyboardNoteHandler() = default;

void UIKeyboardNoteHandler::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int note, float velocity)
{
    if (midiChannel == displayOnlyChannel || note < 0 || note > 127)
        return;
    const auto index = static_cast<size_t>(note);
    const juce::uint32 now = clock.getMillisecondCounter();
    if (hasPlayed[index] && now - lastNoteOnTime[index] < repeatWindowMs)
        return;
    hasPlayed.set(index);
    lastNoteOnTime[index] = now;

    // At least 1: a note-on of velocity 0 would mean a note-off to the engine
    // and in the recording (a click at a key's very top gives 0).
    const int velocityByte = juce::jlimit(1, 127, static_cast<int>(velocity * 127.0f));
    if (engine != nullptr)
        engine->handleNoteOn(manual, note, velocityByte);
    if (onRecord)
        onRecord(juce::MidiMessage::noteOn(manual + 1, note, static_cast<juce::uint8>(velocityByte)));
}

void UIKeyboardNoteHandler::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int note, float)
{
    if (midiChannel == displayOnlyChannel || note < 0 || note > 127)
        return;
    if (engine != nullptr)
        engine->handleNoteOff(manual, note);
    if (onRecord)
        onRecord(juce::MidiMessage::noteOff(manual + 1, note, static_cast<juce::uint8>(0)));
}
