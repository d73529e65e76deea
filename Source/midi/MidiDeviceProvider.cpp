/*
 * Puts JUCE's MIDI inputs behind the provider and port interfaces. A port is the callback of the
 * very input it owns, and passes each message on to its receiver together with the name of the
 * source. A single shared provider, built at first use, hands out the ports.
 */
#include "MidiDeviceProvider.h"

namespace {

class JuceMidiPort final : public MidiInputPort, private juce::MidiInputCallback {
public:
    static std::unique_ptr<MidiInputPort> open(const juce::String& identifier, MidiPortReceiver& receiver)
    {
        // JUCE wants the callback when it opens the device, so the port is built first and given
        // its input afterwards. If the open fails, the port is deleted with its input still null.
        auto port = std::unique_ptr<JuceMidiPort>(new JuceMidiPort(receiver));
        port->input = juce::MidiInput::openDevice(identifier, port.get());
        if (port->input == nullptr)
            return nullptr;
        return port;
    }

    // JUCE's input takes its callback lock while it is deleted, so a message
    // being delivered finishes first.
    ~JuceMidiPort() override { input.reset(); }

    juce::MidiDeviceInfo getDeviceInfo() const override { return input->getDeviceInfo(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    explicit JuceMidiPort(MidiPortReceiver& receiver) : receiver(receiver) {}

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        receiver.handleMidiFromDevice(source != nullptr ? source->getName() : juce::String(), message);
    }

    // Not owned: the receiver must outlive the port.
    MidiPortReceiver& receiver;
    std::unique_ptr<juce::MidiInput> input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JuceMidiPort)
};

class JuceMidiDevices final : public MidiDeviceProvider {
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return juce::MidiInput::getAvailableDevices(); }
    std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier, MidiPortReceiver& receiver) override
    {
        return JuceMidiPort::open(identifier, receiver);
    }
};

} // namespace

MidiDeviceProvider& MidiDeviceProvider::system()
{
    static JuceMidiDevices instance;
    return instance;
}
