/*
 * Opens MIDI inputs, routes their messages to the three divisions and remembers which key struck
 * which notes. Messages run through processIncoming: a note is routed, recorded in heldNotes, then
 * passed to the note holders and the learn manager, and its note-off undoes what was recorded.
 * Device scans compare the system's list with the open inputs, close those that are gone and open
 * the others by delayed calls. heldLock guards the record of held notes and deviceLock the inputs;
 * what an input still holds is released after it is closed.
 */
#include "MidiInputManager.h"

namespace {

constexpr int firstScanDelayMs = 1500;
// Inputs found by one scan are opened one after another, not all at once.
constexpr int firstOpenDelayMs = 50;
// The third input found by a scan is opened after 50 + 2 x 150 = 350 ms.
constexpr int openSpacingMs = 150;

} // namespace

bool MidiInputManager::Struck::contains(ManualType m, int n) const
{
    // Only the first count entries are read, as the rest of the arrays is never initialised.
    for (int i = 0; i < count; ++i)
        if (manual[i] == m && note[i] == n)
            return true;
    return false;
}

void MidiInputManager::Struck::add(ManualType m, int n)
{
    // There is no bounds check. Three slots are enough because route adds each division once at
    // most, and the stale list in noteOn is picked from an earlier Struck.
    manual[count] = m;
    note[count] = n;
    ++count;
}

// A strict order for the map of held notes. The device is part of it, so the same key on two
// differently named inputs makes two entries, each with its own release.
bool MidiInputManager::HeldKey::operator<(const HeldKey& other) const
{
    if (channel != other.channel)
        return channel < other.channel;
    if (note != other.note)
        return note < other.note;
    return device < other.device;
}

MidiInputManager::MidiInputManager(MidiLearnManager& learnManager, CorvantheAudioEngine& engine, NoteHolders& notes,
                                   MidiDeviceProvider& devices, Scheduler& scheduler)
    : learnManager(learnManager), engine(engine), notes(notes), devices(devices), scheduler(scheduler)
{
    juce::WeakReference<MidiInputManager> weak(this);
    // If the manager is deleted before the delay is over, the weak reference is null and the scan
    // is dropped.
    scheduler.callAfterDelay(firstScanDelayMs, [weak] {
        if (auto* manager = weak.get())
            manager->detectAndOpenAllMidiDevices();
    });
}

// Closing must happen here, before the members are destroyed: heldNotes is declared after
// openInputs and so goes first, while a port still open could deliver into it.
MidiInputManager::~MidiInputManager() { clearMidiInputs(); }

// The pointer is atomic because the MIDI thread loads it while routing. The object is not owned
// and must stay alive while it is set here.
void MidiInputManager::setManualConfigManager(ManualConfigManager* newRouting) { routing = newRouting; }

/* ---- routing (MIDI thread) ------------------------------------------------ */

bool MidiInputManager::takes(const ManualConfiguration& rule, int channel, const juce::String& deviceName, int note)
{
    // Both ends of the range are taken: with 36 to 97, notes 36 and 97 pass and 98 does not. A
    // message without a device name matches only rules whose midiDevice is empty.
    return rule.midiChannel == channel && (rule.midiDevice.isEmpty() || deviceName.containsIgnoreCase(rule.midiDevice))
           && rule.noteMin <= note && note <= rule.noteMax;
}

juce::Array<ManualType> MidiInputManager::getTargetManuals(int channel, const juce::String& deviceName, int note) const
{
    juce::Array<ManualType> manuals;
    // Loaded once, so all three divisions are judged by the same configuration manager even if it
    // is replaced meanwhile.
    auto* rules = routing.load();
    for (auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal }) {
        // The transpose is not considered, so a division can be listed here for a note that route
        // leaves out because it would land outside 0..127. Without rules the note does not count
        // at all.
        const bool taken = rules != nullptr ? takes(rules->getConfig(manual), channel, deviceName, note)
                                            : channel == static_cast<int>(manual) + 1;
        if (taken)
            manuals.add(manual);
    }
    return manuals;
}

namespace {

// -1 when the transpose puts the note outside 0..127; never wrapped.
int playedNote(const ManualConfiguration& rule, int note)
{
    // Widened before the multiplication, so an extreme transpose from the file cannot overflow an
    // int. Note 60 with -2 plays 36; note 120 with 1 would be 132 and gives -1.
    const juce::int64 played = note + 12 * static_cast<juce::int64>(rule.octaveTranspose);
    return played >= 0 && played <= 127 ? static_cast<int>(played) : -1;
}

} // namespace

int MidiInputManager::applyOctaveTranspose(int note, int manual) const
{
    // Without rules, or for a manual outside 0 to 2, the note comes back unchanged.
    auto* rules = routing.load();
    if (rules == nullptr || manual < 0 || manual > 2)
        return note;
    return playedNote(rules->getConfig(static_cast<ManualType>(manual)), note);
}

MidiInputManager::Struck MidiInputManager::route(int channel, const juce::String& deviceName, int note) const
{
    // Each rule is read once, so its range test and its transpose agree even
    // while the message thread edits it.
    Struck struck;
    auto* rules = routing.load();
    for (auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal }) {
        int played = note;
        if (rules != nullptr) {
            const auto rule = rules->getConfig(manual);
            // The range test uses the incoming note, and the transpose follows only if it passes.
            // Note 36 with a transpose of 1 passes a range starting at 36 and plays 48.
            if (!takes(rule, channel, deviceName, note) || (played = playedNote(rule, note)) < 0)
                continue;
        } else if (channel != static_cast<int>(manual) + 1) {
            continue;
        }
        struck.add(manual, played);
    }
    return struck;
}

/* ---- incoming messages (MIDI thread) -------------------------------------- */

void MidiInputManager::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    processIncoming(source != nullptr ? source->getName() : juce::String(), message);
}

void MidiInputManager::handleMidiFromDevice(const juce::String& deviceName, const juce::MidiMessage& message)
{
    processIncoming(deviceName, message);
}

void MidiInputManager::processIncoming(const juce::String& deviceName, const juce::MidiMessage& message)
{
    if (message.isMidiClock() || message.isMidiStart() || message.isMidiStop() || message.isActiveSense())
        return;
    if (onRawMidi)
        onRawMidi(message);

    // JUCE gives 0 for messages without a channel, such as system exclusive; they fall through to
    // the last branch, where the channel is not used.
    const int channel = message.getChannel();
    if (message.isNoteOnOrOff()) {
        // A note-on with velocity 0 counts as a note-off here, because JUCE's isNoteOn is false
        // for it.
        const bool played = message.isNoteOn() ? noteOn(deviceName, channel, message.getNoteNumber(), message.getVelocity())
                                               : noteOff(deviceName, channel, message.getNoteNumber());
        if (!played && onUnroutedNote)
            onUnroutedNote(message);
    } else if (message.isProgramChange()) {
        const int program = message.getProgramChangeNumber();
        // Both callbacks run before routing, so they also hear programme changes that no division
        // takes.
        if (onProgramChange)
            onProgramChange(channel - 1, program);
        if (onLeslieProgramChange)
            onLeslieProgramChange(channel - 1, program);
        // Note 60 stands in for the note of the range test.
        const auto manuals = getTargetManuals(channel, deviceName, 60);
        // A division whose range leaves out note 60, say 61 to 97, gets no programme changes.
        for (auto manual : manuals) {
            engine.handleProgramChange(static_cast<int>(manual), program);
            if (onRoutedProgramChange)
                onRoutedProgramChange(manual, program);
        }
        // Given once with its original channel, however many divisions took it; notes, in
        // contrast, are given once for each division.
        if (!manuals.isEmpty())
            learnManager.handleMidiMessage(message);
    } else if (message.isController()) {
        // Controllers skip the routing rules, so they reach the learn manager from every channel
        // and device.
        learnManager.handleMidiMessage(asLearnManagerTakes(message));
    } else {
        learnManager.handleMidiMessage(message);
    }
}

juce::MidiMessage MidiInputManager::asLearnManagerTakes(const juce::MidiMessage& message) const
{
    if (!message.isController())
        return message;
    const int channel = message.getChannel(), controller = message.getControllerNumber();
    // Inverted once, whether the mapping or the global switch asks for it.
    if (!learnManager.isControllerInverted(channel - 1, controller) && !invertAllCC.load(std::memory_order_relaxed))
        return message;
    auto inverted = juce::MidiMessage::controllerEvent(channel, controller, 127 - message.getControllerValue());
    // A newly built controller event has a time stamp of 0, so the original one is carried over.
    inverted.setTimeStamp(message.getTimeStamp());
    return inverted;
}

std::optional<MidiLearnManager::LearnedValue> MidiInputManager::learnedValueOf(const juce::MidiMessage& message) const
{
    // Passes through the same inversion as an arriving controller, so the answer matches what the
    // message would set.
    return learnManager.valueFor(asLearnManagerTakes(message));
}

bool MidiInputManager::noteOn(const juce::String& deviceName, int channel, int note, int velocity)
{
    if (onNoteOn)
        onNoteOn(channel - 1, note, velocity);
    const auto struck = route(channel, deviceName, note);
    const HeldKey key { deviceName, channel, note };
    Struck earlier;
    {
        // The lock covers only the exchange in the map; releasing and pressing happen after it is
        // dropped.
        const std::lock_guard<std::mutex> lock(heldLock);
        // A first strike creates an empty entry here, so earlier has count 0 and nothing is stale.
        auto& held = heldNotes[key];
        earlier = held;
        // Stored even when no division took the note. Its note-off then finds an entry with count
        // 0 and releases nothing, though the routing may take that note by then.
        held = struck;
    }
    // A key struck again without a note-off between: what the first strike
    // sounded and this one does not would otherwise never be released.
    Struck stale;
    // If key 60 sounded 60 and is struck again after its rule was raised an octave, it now sounds
    // 72, so 60 is stale and is released before 72 is pressed.
    for (int i = 0; i < earlier.count; ++i) {
        if (!struck.contains(earlier.manual[i], earlier.note[i]))
            stale.add(earlier.manual[i], earlier.note[i]);
    }
    release(stale, key.holder());

    for (int i = 0; i < struck.count; ++i) {
        const int manual = static_cast<int>(struck.manual[i]);
        notes.press(manual, struck.note[i], key.holder(), velocity);
        // The learn manager sees the note as played, not as received: the channel stands for the
        // division (1 upper, 2 lower, 3 pedal) and the transpose is applied.
        learnManager.handleMidiMessage(
            juce::MidiMessage::noteOn(manual + 1, struck.note[i], static_cast<juce::uint8>(velocity)));
    }
    return struck.count > 0;
}

bool MidiInputManager::noteOff(const juce::String& deviceName, int channel, int note)
{
    const HeldKey key { deviceName, channel, note };
    // Empty means no note-on was seen; a value with count 0 means one was seen but no division
    // took it. Only the first case falls back to the current routing.
    std::optional<Struck> held;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        if (const auto found = heldNotes.find(key); found != heldNotes.end()) {
            held = found->second;
            heldNotes.erase(found);
        }
    }
    // A note-off without a note-on seen follows the routing of now (for the
    // learn manager: this input holds nothing there).
    const auto released = held ? *held : route(channel, deviceName, note);
    release(released, key.holder());
    return released.count > 0;
}

void MidiInputManager::release(const Struck& struck, const NoteHolders::Holder& holder)
{
    for (int i = 0; i < struck.count; ++i) {
        const int manual = static_cast<int>(struck.manual[i]);
        notes.release(manual, struck.note[i], holder);
        // Uses the same division channel and transposed note as the note-on did, so the learn
        // manager can pair the two.
        learnManager.handleMidiMessage(
            juce::MidiMessage::noteOff(manual + 1, struck.note[i], static_cast<juce::uint8>(0)));
    }
}

void MidiInputManager::releaseHeldNotes(const juce::StringArray& deviceNames)
{
    std::vector<std::pair<HeldKey, Struck>> released;
    {
        // Entries are moved out under the lock and released after it, so the holders and the learn
        // manager are not called with heldLock taken.
        const std::lock_guard<std::mutex> lock(heldLock);
        for (auto it = heldNotes.begin(); it != heldNotes.end();) {
            // Matched by name, because a held key carries no identifier.
            if (deviceNames.contains(it->first.device)) {
                released.push_back(*it);
                // erase returns the next entry; the erased iterator must not be advanced.
                it = heldNotes.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& [key, struck] : released)
        release(struck, key.holder());
}

/* ---- inputs (message thread) ---------------------------------------------- */

void MidiInputManager::openInput(const juce::MidiDeviceInfo& device)
{
    // The caller holds deviceLock. A failed open adds nothing to openInputs, which
    // openMidiDeviceAsync uses to tell whether it worked.
    auto port = devices.openDevice(device.identifier, *this);
    if (port == nullptr)
        return;
    // Messages may arrive before the port is in the list; that does no harm, as the incoming path
    // never reads openInputs.
    port->start();
    openInputs.push_back({ device, std::move(port) });
}

// The caller holds deviceLock. The predicate is asked twice about an input, so it must give the
// same answer both times.
template <typename Predicate>
juce::StringArray MidiInputManager::closeInputsWhere(Predicate isGone)
{
    // All stopped first, then deleted, each deletion waiting for a delivery
    // in progress; last to first.
    for (auto it = openInputs.rbegin(); it != openInputs.rend(); ++it)
        if (isGone(*it))
            it->port->stop();
    juce::StringArray names;
    // Going backwards keeps the remaining indices valid after an erase, and testing before the
    // decrement ends the unsigned count at 0 without wrapping.
    for (auto i = openInputs.size(); i-- > 0;) {
        if (isGone(openInputs[i])) {
            names.add(openInputs[i].device.name);
            openInputs.erase(openInputs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return names;
}

void MidiInputManager::clearMidiInputs()
{
    juce::StringArray closed;
    {
        const juce::ScopedLock sl(deviceLock);
        closed = closeInputsWhere([](const OpenInput&) { return true; });
    }
    // Must follow the closing: with the inputs deleted, no late note-on of theirs can enter the
    // map after it has been swept.
    releaseHeldNotes(closed);
}

void MidiInputManager::setMidiInputs(const juce::Array<int>& deviceIndices)
{
    clearMidiInputs();
    const auto available = devices.getAvailableDevices();
    const juce::ScopedLock sl(deviceLock);
    for (int index : deviceIndices)
        if (juce::isPositiveAndBelow(index, available.size()))
            openInput(available.getReference(index));
}

void MidiInputManager::setMidiInputDevices(const juce::Array<juce::MidiDeviceInfo>& wanted)
{
    clearMidiInputs();
    const auto available = devices.getAvailableDevices();
    // The pointer returned points into available, so it is good only as long as that array is.
    auto find = [&](auto matches) -> const juce::MidiDeviceInfo* {
        for (const auto& a : available)
            if (matches(a))
                return &a;
        return nullptr;
    };
    const juce::ScopedLock sl(deviceLock);
    for (const auto& device : wanted) {
        // The whole list is searched by identifier before any name is tried, so a device with the
        // right identifier wins over an earlier one that merely shares the name.
        const auto* match = find([&](const juce::MidiDeviceInfo& a) { return a.identifier == device.identifier; });
        if (match == nullptr)
            match = find([&](const juce::MidiDeviceInfo& a) { return a.name == device.name; });
        if (match != nullptr)
            openInput(*match);
    }
}

juce::StringArray MidiInputManager::getActiveDeviceNames() const
{
    juce::StringArray names;
    for (const auto& device : getActiveDevices())
        names.add(device.name);
    return names;
}

juce::Array<juce::MidiDeviceInfo> MidiInputManager::getActiveDevices() const
{
    // JUCE's CriticalSection is re-entrant, so the scan functions can call this while they already
    // hold the lock.
    const juce::ScopedLock sl(deviceLock);
    juce::Array<juce::MidiDeviceInfo> active;
    for (const auto& input : openInputs)
        active.add(input.device);
    return active;
}

juce::Array<juce::MidiDeviceInfo> MidiInputManager::getAvailableDevices() const { return devices.getAvailableDevices(); }

void MidiInputManager::setAutoDetectEnabled(bool enabled)
{
    // Switching off leaves the open inputs as they are, since the scan then returns at once.
    autoDetect = enabled;
    detectAndOpenAllMidiDevices();
}

void MidiInputManager::detectAndOpenAllMidiDevices()
{
    if (!autoDetect)
        return;
    const auto available = devices.getAvailableDevices();
    {
        // Nothing to do only when the list is the one last seen and each of
        // its names is open: inputs closed since (by a manual choice, say)
        // are opened again once auto-detect is back on.
        const juce::ScopedLock sl(deviceLock);
        const auto openNames = getActiveDeviceNames();
        bool allOpen = true;
        for (const auto& device : available)
            allOpen = allOpen && openNames.contains(device.name);
        // An empty known list never counts as unchanged, so the first scan always goes on to
        // processDeviceChanges.
        if (available == knownDevices && !knownDevices.isEmpty() && allOpen)
            return;
    }
    juce::WeakReference<MidiInputManager> weak(this);
    // The list is captured by value, so the later call works on the very snapshot that was
    // compared here.
    juce::MessageManager::callAsync([weak, available] {
        if (auto* manager = weak.get())
            manager->processDeviceChanges(available);
    });
}

void MidiInputManager::processDeviceChanges(const juce::Array<juce::MidiDeviceInfo>& available)
{
    juce::StringArray closed;
    {
        const juce::ScopedLock sl(deviceLock);
        juce::Array<juce::MidiDeviceInfo> added;
        // Must run before knownDevices is overwritten, or nothing would count as added. The list
        // starts empty, so the first scan treats every device as new.
        for (const auto& device : available)
            if (!knownDevices.contains(device))
                added.add(device);
        knownDevices = available;

        // An input whose name and identifier are no longer listed is gone,
        // also when its name came back under another identifier.
        closed = closeInputsWhere([&](const OpenInput& input) { return !available.contains(input.device); });

        // Read after the closing, so a device that came back under another identifier no longer
        // counts as open by its old input and is scheduled below.
        const auto openNames = getActiveDeviceNames();
        juce::WeakReference<MidiInputManager> weak(this);
        int delay = firstOpenDelayMs;
        for (const auto& device : available) {
            if (openNames.contains(device.name))
                continue;
            scheduler.callAfterDelay(delay, [weak, device, isNew = added.contains(device)] {
                if (auto* manager = weak.get())
                    manager->openMidiDeviceAsync(device.identifier, device.name, isNew);
            });
            // Grows only for devices actually scheduled, so those already open leave no gap.
            delay += openSpacingMs;
        }
    }
    releaseHeldNotes(closed);
}

void MidiInputManager::openMidiDeviceAsync(const juce::String& identifier, const juce::String& name, bool isNew)
{
    // The names are checked again because another scan or a manual choice may have opened the
    // device during the delay.
    const juce::ScopedLock sl(deviceLock);
    // Of two devices with one name, only one is opened.
    for (const auto& input : openInputs)
        if (input.device.name == name)
            return;
    const auto before = openInputs.size();
    openInput({ name, identifier });
    // Reported only if the list grew, so neither a failed open nor the reopening of a device
    // already known calls back.
    if (openInputs.size() > before && isNew && onDeviceConnected)
        onDeviceConnected(name);
}
