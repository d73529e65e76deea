/*
 * Turns the messages of one MIDI input into engine calls by fixed number tables. The JUCE callback
 * and the port receiver both end in apply, which sorts each message by kind into the note,
 * controller or programme-change handler. Notes and controllers outside 70 to 78 reach the engine
 * directly on the delivering thread, while drawbar and switch settings go through post. One input
 * at most is held, and it is closed before another is opened.
 */
#include "MidiCommandHandler.h"

#include "controls/ManualType.h"

using Engine = CorvantheAudioEngine;

MidiCommandHandler::MidiCommandHandler(CorvantheAudioEngine& engine, juce::Component& console,
                                       MidiDeviceProvider& devices)
    : engine(engine), devices(devices)
{
    juce::ignoreUnused(console);
}

MidiCommandHandler::~MidiCommandHandler() { stopListening(); }

void MidiCommandHandler::setMidiInput(int deviceIndex)
{
    // The old input is closed before the index is checked, so an index out of range, such as -1,
    // leaves no input open.
    stopListening();
    const auto available = devices.getAvailableDevices();
    if (!juce::isPositiveAndBelow(deviceIndex, available.size()))
        return;
    // A failed open gives null, which isListening then reports as false.
    input = devices.openDevice(available[deviceIndex].identifier, *this);
    if (input != nullptr)
        input->start();
}

void MidiCommandHandler::stopListening()
{
    if (input != nullptr)
        input->stop();
    // Deleting the port waits for a delivery in progress, so the destructor can rely on no message
    // arriving once this returns. With no input open, this does nothing.
    input.reset();
}

void MidiCommandHandler::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    if (source != nullptr)
        apply(message);
}

void MidiCommandHandler::handleMidiFromDevice(const juce::String&, const juce::MidiMessage& message) { apply(message); }

template <typename Setter>
void MidiCommandHandler::post(Setter setter)
{
    // The queued call holds a weak reference and its own copy of the setter, so a command still
    // waiting when the handler is deleted is dropped.
    juce::MessageManager::callAsync([weak = self, setter = std::move(setter)] {
        if (auto* handler = weak.get())
            setter(handler->engine);
    });
}

void MidiCommandHandler::apply(const juce::MidiMessage& message)
{
    // Other kinds, such as pitch bend, are dropped.
    if (message.isNoteOnOrOff())
        handleNoteMessage(message);
    else if (message.isController())
        handleControlChange(message);
    else if (message.isProgramChange())
        handleProgramChange(message);
}

void MidiCommandHandler::handleNoteMessage(const juce::MidiMessage& message)
{
    // Channels 1, 2 and 3 play the upper manual, the lower manual and the pedal.
    const int channel = message.getChannel() - 1;
    // JUCE does not count a note-on with velocity 0 as a note-on, so it takes the note-off branch.
    if (message.isNoteOn())
        engine.handleNoteOn(channel, message.getNoteNumber(), message.getVelocity());
    else
        engine.handleNoteOff(channel, message.getNoteNumber());
}

void MidiCommandHandler::handleControlChange(const juce::MidiMessage& message)
{
    const int controller = message.getControllerNumber();
    const int value = message.getControllerValue();
    // The drawbar handler takes the channel as 1-16, the engine takes it from 0.
    if (controller >= 70 && controller <= 78)
        handleDrawbarCC(message.getChannel(), controller, value);
    else  // all-notes-off (123) and all-sound-off (120) included
        engine.handleControlChange(message.getChannel() - 1, controller, value);
}

void MidiCommandHandler::handleDrawbarCC(int channel, int controller, int value)
{
    if (channel < 1 || channel > 3)
        return;
    const auto manual = static_cast<Engine::Manual>(channel - 1);
    const int index = controller - 70;
    // A division with fewer than nine drawbars ignores the higher controllers. Controller 72 on
    // channel 1 is index 2 of manual 0, and value 127 sets it to 1.0.
    if (index < 0 || index >= getNumDrawbars(static_cast<ManualType>(manual)))
        return;
    post([manual, index, level = midiValueToFloat(value)](Engine& e) { e.setDrawbar(manual, index, level); });
}

void MidiCommandHandler::handleProgramChange(const juce::MidiMessage& message)
{
    // Whatever the channel.
    const int programme = message.getProgramChangeNumber();
    // The three tables share no number (32-39, 48-51, 52-54), so one programme acts at most once
    // and the order of the calls does not matter.
    handlePercussionPC(programme);
    handleVibratoPC(programme);
    handleRotaryPC(programme);
}

void MidiCommandHandler::handlePercussionPC(int programme)
{
    // Each number sets a state outright instead of toggling it, so a repeated programme change
    // alters nothing further.
    switch (programme) {
    case 32: post([](Engine& e) { e.setPercussion(false); }); break;
    case 33: post([](Engine& e) { e.setPercussion(true); }); break;
    case 34: post([](Engine& e) { e.setPercussionVolume(Engine::PercVolume::Soft); }); break;
    case 35: post([](Engine& e) { e.setPercussionVolume(Engine::PercVolume::Normal); }); break;
    case 36: post([](Engine& e) { e.setPercussionDecay(Engine::PercDecay::Fast); }); break;
    case 37: post([](Engine& e) { e.setPercussionDecay(Engine::PercDecay::Slow); }); break;
    case 38: post([](Engine& e) { e.setPercussionHarmonic(Engine::PercHarm::Second); }); break;
    case 39: post([](Engine& e) { e.setPercussionHarmonic(Engine::PercHarm::Third); }); break;
    default: break;
    }
}

void MidiCommandHandler::handleVibratoPC(int programme)
{
    // The lower number of each pair switches on here, the reverse of 32 and 33 in the percussion
    // table.
    switch (programme) {
    case 48: post([](Engine& e) { e.setVibratoLower(true); }); break;
    case 49: post([](Engine& e) { e.setVibratoLower(false); }); break;
    case 50: post([](Engine& e) { e.setVibratoUpper(true); }); break;
    case 51: post([](Engine& e) { e.setVibratoUpper(false); }); break;
    default: break;
    }
}

// The speed is the programme less 52, so 53 gives the enumerator of value 1; reordering
// Engine::RotarySpeed would change what the programmes do.
void MidiCommandHandler::handleRotaryPC(int programme)
{
    // As the console's programme-change mode reads them: 52 stop, 53 slow, 54 fast.
    if (programme >= 52 && programme <= 54)
        post([speed = static_cast<Engine::RotarySpeed>(programme - 52)](Engine& e) { e.setRotarySpeed(speed); });
}

void MidiCommandHandler::handleAllNotesOff(const juce::MidiMessage&) { engine.handleAllNotesOff(); }
