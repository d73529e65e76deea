/*
 * Plays the part of the system's MIDI inputs. plug() and unplug() edit the device list,
 * openDevice() makes a Port for a listed device, and send() calls the receiver of a started port
 * on the caller's own thread. The callers own the ports; `ports` only points at them, and a Port
 * takes itself out when destroyed. One mutex guards all this, and send() holds it during the
 * receiver's call, so closing or stopping a port from another thread waits until the message is
 * handled.
 */
#include "TestMidiDevices.h"

#include <algorithm>

// Uses the owner's mutex and list even in its destructor, so it must not outlive the owner.
class TestMidiDevices::Port final : public MidiInputPort {
public:
    Port(TestMidiDevices& owner, juce::MidiDeviceInfo info, MidiPortReceiver& receiver)
        : owner(owner), info(std::move(info)), receiver(receiver)
    {
    }
    ~Port() override
    {
        const std::lock_guard<std::recursive_mutex> lock(owner.mutex);
        // The search must succeed: openDevice() lists a port as soon as it is made.
        owner.ports.erase(std::find(owner.ports.begin(), owner.ports.end(), this));
    }
    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void start() override
    {
        const std::lock_guard<std::recursive_mutex> lock(owner.mutex);
        started = true;
    }
    void stop() override
    {
        const std::lock_guard<std::recursive_mutex> lock(owner.mutex);
        started = false;
    }

    TestMidiDevices& owner;
    const juce::MidiDeviceInfo info;
    MidiPortReceiver& receiver;
    // A port opened but not yet started is passed over by send().
    bool started = false;
};

TestMidiDevices::~TestMidiDevices()
{
    // Inputs must be closed by their owner before the devices go.
    jassert(ports.empty());
}

void TestMidiDevices::plug(const juce::String& name, const juce::String& identifier)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    devices.add({ name, identifier });
}

void TestMidiDevices::unplug(const juce::String& identifier)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Changes the list only: a port already open stays open and still gets what send() delivers.
    devices.removeIf([&](const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
}

void TestMidiDevices::setOpenFails(const juce::String& identifier, bool fails)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Listed once at most, so a single call with false undoes repeated ones with true.
    if (fails)
        failing.addIfNotAlreadyThere(identifier);
    else
        failing.removeString(identifier);
}

bool TestMidiDevices::send(const juce::String& identifier, const juce::MidiMessage& message)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto* port : ports) {
        if (port->info.identifier == identifier && port->started) {
            // The mutex is recursive, so the receiver may call back into this object on the same
            // thread. It may even open or close ports, which would upset the loop, but the return
            // follows at once.
            port->receiver.handleMidiFromDevice(port->info.name, message);
            return true;
        }
    }
    return false;
}

juce::StringArray TestMidiDevices::getOpenIdentifiers() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    juce::StringArray identifiers;
    for (const auto* port : ports)
        identifiers.add(port->info.identifier);
    return identifiers;
}

bool TestMidiDevices::isStarted(const juce::String& identifier) const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // With several ports open on one device, the one opened first decides.
    for (const auto* port : ports)
        if (port->info.identifier == identifier)
            return port->started;
    return false;
}

int TestMidiDevices::getNumOpens() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Counts successful opens so far; closing a port does not lower it.
    return numOpens;
}

juce::Array<juce::MidiDeviceInfo> TestMidiDevices::getAvailableDevices()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Returns a copy made under the lock, so later changes to the list do not touch it.
    return devices;
}

std::unique_ptr<MidiInputPort> TestMidiDevices::openDevice(const juce::String& identifier, MidiPortReceiver& receiver)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Tested before the list, so a device set to fail gives null though plugged in, and the open
    // is not counted.
    if (failing.contains(identifier))
        return nullptr;
    for (const auto& device : devices) {
        if (device.identifier == identifier) {
            auto port = std::make_unique<Port>(*this, device, receiver);
            // The plain pointer is noted before ownership passes to the caller.
            ports.push_back(port.get());
            ++numOpens;
            return port;
        }
    }
    return nullptr;
}
