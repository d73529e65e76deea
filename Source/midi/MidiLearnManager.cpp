/*
 * Matches incoming MIDI messages against a list of mappings and reports what they mean for the
 * console's controls. Each message is first reduced to a kind and a number, then judged under the
 * lock against the learning state and the list, and its callback runs after the lock is released.
 * Loading and restoring defaults prepare a whole new list first and swap it in under the lock, so
 * the MIDI thread sees either the old list or the new one. The guarded file lies outside that lock
 * and carries a failed load over to the next save.
 */
#include "MidiLearnManager.h"

namespace {

// The mapping kind a message can fit, or -1 for messages that fit none.
int messageTypeOf(const juce::MidiMessage& m, int& number)
{
    if (m.isController()) {
        number = m.getControllerNumber();
        return static_cast<int>(MidiMessageType::ControlChange);
    }
    if (m.isNoteOn()) {
        number = m.getNoteNumber();
        return static_cast<int>(MidiMessageType::NoteOn);
    }
    if (m.isNoteOff()) {  // a note-on with velocity 0 included
        number = m.getNoteNumber();
        return static_cast<int>(MidiMessageType::NoteOff);
    }
    if (m.isProgramChange()) {
        number = m.getProgramChangeNumber();
        return static_cast<int>(MidiMessageType::ProgramChange);
    }
    // number is left as it was, so callers set it beforehand and test the type before using it.
    return -1;
}

float valueOf(const juce::MidiMessage& m, int type)
{
    // Scales 0..127 to 0..1: a controller at 64 gives 64 / 127, about 0.504. The mapping's
    // inverted flag plays no part here.
    switch (static_cast<MidiMessageType>(type)) {
    case MidiMessageType::ControlChange: return juce::jlimit(0.0f, 1.0f, m.getControllerValue() / 127.0f);
    case MidiMessageType::NoteOn: return juce::jmin(1.0f, m.getVelocity() / 127.0f);
    case MidiMessageType::NoteOff: return 0.0f;
    case MidiMessageType::ProgramChange: return juce::jlimit(0.0f, 1.0f, m.getProgramChangeNumber() / 127.0f);
    }
    return 0.0f;
}

} // namespace

MidiLearnManager::MidiLearnManager() = default;

juce::File MidiLearnManager::getMappingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Corvanthe")
        .getChildFile("midi_mappings.xml");
}

void MidiLearnManager::startLearning(const juce::String& elementId)
{
    // Flag and identifier change under one lock, so the MIDI thread cannot pair a learning state
    // with the wrong control. A call during learning just moves it to the new control.
    const juce::ScopedLock sl(lock);
    learning = true;
    learningId = elementId;
}

void MidiLearnManager::stopLearning()
{
    const juce::ScopedLock sl(lock);
    learning = false;
    learningId.clear();
}

bool MidiLearnManager::isLearning() const
{
    const juce::ScopedLock sl(lock);
    return learning;
}

juce::String MidiLearnManager::getLearningElementId() const
{
    const juce::ScopedLock sl(lock);
    return learningId;
}

const MidiMapping* MidiLearnManager::fitFor(int channel, int type, int number) const
{
    // Messages count channels from 1 and mappings from 0, so a stored 9 fits channel 10. The first
    // match decides: if it is empty, later ones are not tried. The pointer leads into the list and
    // holds only while the caller keeps the lock.
    for (const auto& m : mappings)
        if (m.midiChannel + 1 == channel && m.messageType == type && m.midiNumber == number)
            return m.isEmpty() ? nullptr : &m;
    return nullptr;
}

std::optional<MidiLearnManager::LearnedValue> MidiLearnManager::valueFor(const juce::MidiMessage& message) const
{
    int number = 0;
    const int type = messageTypeOf(message, number);
    const juce::ScopedLock sl(lock);
    if (learning || type < 0)
        return std::nullopt;
    // The identifier is copied into the result before the lock is released, after which fit may
    // dangle.
    if (const auto* fit = fitFor(message.getChannel(), type, number))
        return LearnedValue { fit->elementId, valueOf(message, type) };
    return std::nullopt;
}

void MidiLearnManager::handleMidiMessage(const juce::MidiMessage& message)
{
    int number = 0;
    const int type = messageTypeOf(message, number);
    const int channel = message.getChannel();

    // The decision is made under the lock and acted on after it. learned and valueId are copies,
    // so the callbacks do not depend on a list another thread may change meanwhile.
    enum class Outcome { dropped, learned, value, unmapped } outcome = Outcome::dropped;
    MidiMapping learned;
    juce::String valueId;
    {
        const juce::ScopedLock sl(lock);
        // Tested before any fit, so the message being learned does not also move a control it was
        // mapped to.
        if (learning) {
            if (type < 0)
                return;  // pitch bend, aftertouch and the like: learning goes on
            // Controller 7 on channel 1 is stored as channel 0, number 7, not inverted.
            learned = { learningId, channel - 1, type, number, false };
            MidiMappingFile::addOrReplace(mappings, learned);
            // Learning ends within the same lock as the store: a turned knob sends a run of
            // messages, and the second one already counts as a value.
            learning = false;
            learningId.clear();
            outcome = Outcome::learned;
        } else if (type >= 0) {
            if (const auto* fit = fitFor(channel, type, number)) {
                valueId = fit->elementId;
                outcome = Outcome::value;
            } else if (type == static_cast<int>(MidiMessageType::NoteOn)
                       || type == static_cast<int>(MidiMessageType::NoteOff)) {
                // Only notes are passed on unmapped; controllers and programme changes without a
                // mapping stay dropped.
                outcome = Outcome::unmapped;
            }
        }
    }

    switch (outcome) {
    case Outcome::learned:
        if (onLearned)
            onLearned(learned);
        break;
    case Outcome::value:
        if (onValue)
            onValue(valueId, valueOf(message, type));
        break;
    case Outcome::unmapped:
        // isNoteOn() is false for a note-on with velocity 0, so that form of release reports 0
        // like a real note-off.
        if (onUnmappedNote)
            onUnmappedNote(channel - 1, message.getNoteNumber(), message.isNoteOn() ? message.getVelocity() : 0);
        break;
    case Outcome::dropped:
        break;
    }
}

void MidiLearnManager::addMapping(const MidiMapping& mapping)
{
    const juce::ScopedLock sl(lock);
    MidiMappingFile::addOrReplace(mappings, mapping);
}

void MidiLearnManager::createMapping(const juce::String& elementId, MidiMessageType type, int midiChannel,
                                     int midiNumber)
{
    // A mapping made here starts out not inverted, even when it replaces an inverted one;
    // setMappingInverted() has to come afterwards.
    addMapping({ elementId, midiChannel, static_cast<int>(type), midiNumber, false });
}

void MidiLearnManager::removeMapping(const juce::String& elementId)
{
    const juce::ScopedLock sl(lock);
    // Removes all mappings of the control, where getMapping() and setMappingInverted() stop at the
    // first.
    mappings.removeIf([&](const MidiMapping& m) { return m.elementId == elementId; });
}

std::optional<MidiMapping> MidiLearnManager::getMapping(const juce::String& elementId) const
{
    const juce::ScopedLock sl(lock);
    for (const auto& m : mappings)
        if (m.elementId == elementId)
            return m;
    return std::nullopt;
}

juce::Array<MidiMapping> MidiLearnManager::getAllMappings() const
{
    const juce::ScopedLock sl(lock);
    // Returns a copy made under the lock, so the caller can go through it without holding up the
    // MIDI thread.
    return mappings;
}

void MidiLearnManager::setMappingInverted(const juce::String& elementId, bool inverted)
{
    const juce::ScopedLock sl(lock);
    // Without a mapping for the control nothing changes.
    for (auto& m : mappings) {
        if (m.elementId == elementId) {
            m.inverted = inverted;
            return;
        }
    }
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock sl(lock);
    mappings.clear();
}

void MidiLearnManager::createDefaultMappings()
{
    // Built before the lock is taken, which then covers only the swap. The old list ends up in
    // defaults, declared before the lock and so freed after its release.
    auto defaults = DefaultMidiMappings::all();
    const juce::ScopedLock sl(lock);
    mappings.swapWith(defaults);
}

MidiMapping MidiLearnManager::getDefaultMapping(const juce::String& elementId) const
{
    return DefaultMidiMappings::forControl(elementId);
}

bool MidiLearnManager::isControllerInverted(int channel0, int controller) const
{
    const juce::ScopedLock sl(lock);
    // channel0 is compared as it is, both sides counting from 0, unlike in fitFor().
    for (const auto& m : mappings)
        if (m.messageType == static_cast<int>(MidiMessageType::ControlChange) && m.midiChannel == channel0
            && m.midiNumber == controller)
            return m.inverted;
    return false;
}

GuardedFile& MidiLearnManager::guardFor(const juce::File& file)
{
    // The same object serves load and save of one path, which is how a save knows that the load
    // failed. Another path replaces it and drops that memory, the kept copy's location included.
    if (guardedFile == nullptr || guardedFile->getFile() != file)
        guardedFile = std::make_unique<GuardedFile>(file, FileStore::settingsCap);
    return *guardedFile;
}

bool MidiLearnManager::loadFromFile(const juce::File& file)
{
    const auto xml = guardFor(file).loadXml();
    if (xml == nullptr)
        return false;
    // Parsed without the lock, so a long file does not delay incoming messages.
    auto loaded = MidiMappingFile::fromXml(*xml);
    const juce::ScopedLock sl(lock);
    mappings.swapWith(loaded);
    return true;
}

juce::Result MidiLearnManager::saveToFile(const juce::File& file)
{
    // Works on a copy of the list, so the lock is free while the file is written.
    const auto xml = MidiMappingFile::toXml(getAllMappings());
    return guardFor(file).saveXml(*xml);
}

juce::File MidiLearnManager::getKeptCopy() const
{
    // Before the first load or save there is no guarded file, and the result is an empty File.
    return guardedFile != nullptr ? guardedFile->getKeptCopy() : juce::File();
}
