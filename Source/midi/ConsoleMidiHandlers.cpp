#include "ConsoleMidiHandlers.h"

#include "ConsoleControls.h"

#include "ControlIds.h"

#include <cmath>
#include <iostream>

namespace {

using Engine = CorvantheAudioEngine;

constexpr ManualType presetManuals[] = { ManualType::Upper, ManualType::Lower };

// The rotary switch's positions as a learned value gives them: the lowest
// third slow, the middle stop, the top fast, so that what the switch records
// (0 slow, 64 stop, 127 fast) comes back as it was.
int rotaryPositionOf(float value)
{
    const float x = value * 127.0f;
    return x < 43.0f ? 1 : (x < 86.0f ? 0 : 2);
}

int recordedRotaryValue(int position)
{
    switch (position) {
    case 0: return 64;
    case 2: return 127;
    default: return 0;
    }
}

bool isManualChannel(int channel0) { return channel0 >= 0 && channel0 <= 2; }

} // namespace

ConsoleMidiHandlers::ConsoleMidiHandlers(CorvantheAudioEngine* engine) : engine(engine) {}

template <typename Work>
void ConsoleMidiHandlers::post(const juce::WeakReference<ConsoleMidiHandlers>& weak, Work work)
{
    juce::MessageManager::callAsync([weak, work = std::move(work)] {
        if (auto* handlers = weak.get())
            work(*handlers);
    });
}

void ConsoleMidiHandlers::attach(MidiInputManager& input, MidiLearnManager& learn)
{
    // All but onDeviceConnected run on the MIDI thread. They hold no pointer
    // to this object, only its weak reference and a copy of recordEvent (the
    // recorder takes its own lock), so they stay safe whatever goes first.
    input.onRawMidi = [record = recordEvent](const juce::MidiMessage& m) {
        // Notes are recorded as played (onRoutedNote) and learned controllers
        // through the controls they move, so each is recorded once.
        if (record && m.getChannel() > 0 && !m.isNoteOnOrOff() && !m.isController())
            record(m);
    };
    input.onRoutedNote = [record = recordEvent](ManualType manual, int note, int velocity) {
        if (!record)
            return;
        const int channel = static_cast<int>(manual) + 1;
        record(velocity > 0 ? juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity))
                            : juce::MidiMessage::noteOff(channel, note));
    };
    input.onNoteOn = [weak = self](int channel0, int note, int velocity) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyPresetNote(channel0, note, velocity); });
    };
    input.onProgramChange = [weak = self](int channel0, int program) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyPresetProgramChange(channel0, program); });
    };
    input.onLeslieProgramChange = [weak = self](int channel0, int program) {
        if (channel0 == 0 && program >= 52 && program <= 54)
            post(weak, [=](ConsoleMidiHandlers& h) { h.applyLeslieProgramChange(channel0, program); });
    };
    input.onDeviceConnected = [](const juce::String& name) {
        std::cout << "New MIDI device connected: " << name << std::endl;
    };
    learn.onValue = [weak = self](const juce::String& elementId, float value) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyLearnedValue(elementId, value); });
    };
    learn.onUnmappedNote = [weak = self](int channel0, int note, int velocity) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyKeyboardNote(channel0, note, velocity, mirroredNoteChannel); });
    };
}

void ConsoleMidiHandlers::updateUIFromMidi(const juce::String& elementId, float value)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyLearnedValue(elementId, value); });
}

void ConsoleMidiHandlers::updateUIFromRecording(const juce::String& elementId, float value)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyRecordedValue(elementId, value); });
}

void ConsoleMidiHandlers::updateKeyboardFromMidi(int channel0, int note, int velocity)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyKeyboardNote(channel0, note, velocity, 1); });
}

void ConsoleMidiHandlers::mirrorKeyboardNote(int channel0, int note, int velocity)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyKeyboardNote(channel0, note, velocity, mirroredNoteChannel); });
}

bool ConsoleMidiHandlers::isRunning() const { return engine != nullptr && engine->isRunning(); }

void ConsoleMidiHandlers::record(int channel0, int controller, int value)
{
    if (recordEvent)
        recordEvent(juce::MidiMessage::controllerEvent(channel0 + 1, controller, value));
}

void ConsoleMidiHandlers::applyLearnedValue(const juce::String& elementId, float value)
{
    applyValue(elementId, value, true);
}

void ConsoleMidiHandlers::applyRecordedValue(const juce::String& elementId, float value)
{
    applyValue(elementId, value, false);
}

void ConsoleMidiHandlers::applyValue(const juce::String& elementId, float value, bool linkEqualiser)
{
    auto move = [&](const juce::String& id, double position) {
        if (setControlPosition)
            setControlPosition(id, position);
    };
    const bool running = isRunning();

    if (const auto drawbar = ControlIds::parseDrawbar(elementId)) {
        if (drawbar->index >= ControlIds::numDrawbars(drawbar->manual))
            return;
        move(elementId, value * 8.0);  // the slider snaps to a whole step
        if (running)
            engine->setDrawbar(static_cast<Engine::Manual>(drawbar->manual), drawbar->index, value);
        return;
    }

    // Switches move without their handlers, so what those would send and
    // record is done here.
    const bool on = value > 0.5f;
    const struct {
        const char* id;
        int controller;
        void (*send)(Engine&, bool);
    } switches[] = {
        { "percOnOff", 80, [](Engine& e, bool b) { e.setPercussion(b); } },
        { "percVol", 81, [](Engine& e, bool b) { e.setPercussionVolume(b ? Engine::PercVolume::Normal : Engine::PercVolume::Soft); } },
        { "percDecay", 82, [](Engine& e, bool b) { e.setPercussionDecay(b ? Engine::PercDecay::Fast : Engine::PercDecay::Slow); } },
        { "percHarm", 83, [](Engine& e, bool b) { e.setPercussionHarmonic(b ? Engine::PercHarm::Third : Engine::PercHarm::Second); } },
        { "vibUpper", 30, [](Engine& e, bool b) { e.setVibratoUpper(b); } },
        { "vibLower", 31, [](Engine& e, bool b) { e.setVibratoLower(b); } },
    };
    for (const auto& s : switches) {
        if (elementId != s.id)
            continue;
        move(elementId, on ? 1.0 : 0.0);
        if (running) {
            s.send(*engine, on);
            record(0, s.controller, on ? 127 : 0);
        }
        return;
    }

    if (elementId == "vibratoType") {
        const int position = juce::jlimit(0, Engine::numVibratoPositions - 1, static_cast<int>(value * 5.0f));
        move(elementId, position);
        if (running)
            engine->setVibratoType(position);
    } else if (elementId == "keyclick" || elementId == "reverb") {
        move(elementId, value * 127.0);
        if (running) {
            if (elementId == "keyclick")
                engine->setKeyclickLevel(value);
            else
                engine->setReverb(value);
        }
    } else if (elementId == "expression") {
        move(elementId, value * 127.0);
        if (running) {
            engine->setExpression(ConsoleControls::expressionGain(value, getExpressionCurveK ? getExpressionCurveK() : 0.0f));
            if (linkEqualiser)
                applyEqLink(value);
        }
    } else if (elementId == "expressionCurve") {
        move(elementId, value * 127.0);
        const float k = ConsoleControls::expressionCurveK(value * 127.0);
        if (setExpressionCurveK)
            setExpressionCurveK(k);
        if (running && getControlPosition)
            engine->setExpression(ConsoleControls::expressionGain(static_cast<float>(getControlPosition("expression") / 127.0), k));
    } else if (elementId == "eqHigh" || elementId == "eqMid" || elementId == "eqLow") {
        // The knob's own handler sends its band once it has moved.
        move(elementId, value * 127.0);
    } else if (elementId == "leslie") {
        const int position = rotaryPositionOf(value);
        move(elementId, position);
        if (running) {
            engine->setRotarySpeed(static_cast<Engine::RotarySpeed>(position));
            record(0, 1, recordedRotaryValue(position));
        }
    }
}

void ConsoleMidiHandlers::applyEqLink(float value)
{
    if (!getExpressionEqLink)
        return;
    const auto link = getExpressionEqLink();
    // The learned value itself, not the curved gain.
    auto band = [value](float low, float high) { return juce::jlimit(0.0f, 10.0f, low + (high - low) * value); };
    if (link.highLinked) {
        const float high = band(link.highMin, link.highMax);
        engine->setEQHigh(high);
        if (setControlPosition)
            setControlPosition("eqHigh", high / 10.0 * 127.0);
    }
    if (link.midLinked) {
        const float mid = band(link.midMin, link.midMax);
        engine->setEQMid(mid);
        if (setControlPosition)
            setControlPosition("eqMid", mid / 10.0 * 127.0);
    }
}

void ConsoleMidiHandlers::applyKeyboardNote(int channel0, int note, int velocity, int stateChannel)
{
    if (!isManualChannel(channel0) || !getKeyboardState || !juce::isPositiveAndBelow(note, 128))
        return;
    auto* state = getKeyboardState(static_cast<ManualType>(channel0));
    if (state == nullptr)
        return;
    if (velocity < 1)
        state->noteOff(stateChannel, note, 0.0f);
    else
        state->noteOn(stateChannel, note, juce::jmin(127, velocity) / 127.0f);
}

template <typename KeyFor>
void ConsoleMidiHandlers::pressPresetKeys(int channel0, KeyFor keyFor)
{
    if (!getPresetKeyOptions || !pressPresetKey)
        return;
    // Both keyboards are offered every message, the upper first.
    for (auto manual : presetManuals) {
        const auto options = getPresetKeyOptions(manual);
        if (!options || channel0 != (options->midiChannel >= 0 ? options->midiChannel : static_cast<int>(manual)))
            continue;
        if (const int key = keyFor(*options); key >= 0)
            pressPresetKey(manual, key);
    }
}

void ConsoleMidiHandlers::applyPresetNote(int channel0, int note, int velocity)
{
    if (velocity <= 0)
        return;
    pressPresetKeys(channel0, [note](const PresetKeyOptions& o) {
        const int key = note - o.noteMin;
        return o.receiveMidiNotes && key >= 0 && note <= o.noteMax && key <= 11 ? key : -1;
    });
}

void ConsoleMidiHandlers::applyPresetProgramChange(int channel0, int program)
{
    if (program < 0 || program > 8)
        return;
    pressPresetKeys(channel0, [program](const PresetKeyOptions& o) { return o.receiveProgramChange ? program + 1 : -1; });
}

void ConsoleMidiHandlers::applyLeslieProgramChange(int channel0, int program)
{
    if (channel0 != 0 || program < 52 || program > 54 || !isLeslieProgramChangeMode || !isLeslieProgramChangeMode())
        return;
    const int position = program - 52;  // 52 stop, 53 slow, 54 fast
    if (setControlPosition)
        setControlPosition("leslie", position);
    if (isRunning())
        engine->setRotarySpeed(static_cast<Engine::RotarySpeed>(position));
}
