/*
 * Describes the MIDI ports of the machine and judges their kind from their names. Each device
 * query takes a DeviceLists, calls its functions at that moment and passes the result through
 * describe, so nothing is cached here between calls. Presence checks and merging compare
 * identifiers, while names decide only the kind. The capability answers come from the Windows
 * version, not from the devices.
 */
#include "MidiCompatibility.h"

#include "SystemCompatibility.h"

namespace {

// The word stands alone when no letter or digit touches it on either side.
bool containsWord(const juce::String& text, const juce::String& word)
{
    // A hit inside a longer word does not end the search, which goes on one character further. In
    // "Cable BLE" the hit at 2 follows an "a" and is passed over; the one at 6 follows a space and
    // ends at 9, the text's length, so the result is true.
    for (int at = text.indexOfIgnoreCase(word); at >= 0; at = text.indexOfIgnoreCase(at + 1, word)) {
        const int end = at + word.length();
        const bool freeBefore = at == 0 || !juce::CharacterFunctions::isLetterOrDigit(text[at - 1]);
        const bool freeAfter = end >= text.length() || !juce::CharacterFunctions::isLetterOrDigit(text[end]);
        if (freeBefore && freeAfter)
            return true;
    }
    return false;
}

bool containsAnyWord(const juce::String& text, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (containsWord(text, word))
            return true;
    return false;
}

juce::Array<MidiCompatibility::MidiDeviceInfo> describe(const juce::Array<juce::MidiDeviceInfo>& devices, bool isInput)
{
    juce::Array<MidiCompatibility::MidiDeviceInfo> described;
    for (const auto& device : devices) {
        // isAvailable keeps its default of true: a device is described only because the list just
        // named it.
        MidiCompatibility::MidiDeviceInfo info;
        info.identifier = device.identifier;
        info.name = device.name;
        info.isInput = isInput;
        info.isOutput = !isInput;
        info.isBluetooth = MidiCompatibility::isBluetoothName(device.name, isInput);
        info.isVirtual = MidiCompatibility::isVirtualName(device.name, isInput);
        described.add(info);
    }
    return described;
}

bool listsIdentifier(const juce::Array<MidiCompatibility::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (const auto& d : devices)
        if (d.identifier == identifier)
            return true;
    return false;
}

// Opening an input needs somewhere to send messages; it is never started.
struct IgnoredInput final : juce::MidiInputCallback {
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override {}
};

} // namespace

MidiCompatibility::DeviceLists MidiCompatibility::DeviceLists::system()
{
    return { [] { return juce::MidiInput::getAvailableDevices(); },
             [] { return juce::MidiOutput::getAvailableDevices(); } };
}

MidiCompatibility::Capabilities MidiCompatibility::getCapabilities()
{
    // Three fields are worked out here; the others keep the struct's defaults and say nothing
    // about this machine.
    Capabilities capabilities;
    capabilities.supportsHotPlug = supportsHotPlug();
    capabilities.supportsBluetooth = supportsBluetoothMidi();
    capabilities.bestAPI = detectBestAPI();
    return capabilities;
}

int MidiCompatibility::detectBestAPI() { return SystemCompatibility::isWindows10OrLater() ? 1 : 0; }
bool MidiCompatibility::supportsHotPlug() { return SystemCompatibility::isWindows10OrLater(); }
bool MidiCompatibility::supportsBluetoothMidi() { return SystemCompatibility::isWindows10_1703OrLater(); }

juce::Array<MidiCompatibility::MidiDeviceInfo> MidiCompatibility::getInputDevices(const DeviceLists& lists)
{
    return describe(lists.inputs(), true);
}

juce::Array<MidiCompatibility::MidiDeviceInfo> MidiCompatibility::getOutputDevices(const DeviceLists& lists)
{
    return describe(lists.outputs(), false);
}

juce::Array<MidiCompatibility::MidiDeviceInfo> MidiCompatibility::getAvailableDevices(const DeviceLists& lists)
{
    auto devices = getInputDevices(lists);
    // Fixed before outputs are appended, so an output is matched against inputs only. Inputs A and
    // B with outputs B and C give A, B marked as both, and C. A merged entry keeps the Bluetooth
    // and virtual flags judged for the input.
    const int numInputs = devices.size();
    for (const auto& output : getOutputDevices(lists)) {
        // begin() is fetched anew on each turn because add may move the array's storage.
        auto* input = std::find_if(devices.begin(), devices.begin() + numInputs,
                                   [&](const MidiDeviceInfo& d) { return d.identifier == output.identifier; });
        if (input != devices.begin() + numInputs)
            input->isOutput = true;
        else
            devices.add(output);
    }
    return devices;
}

bool MidiCompatibility::isDeviceConnected(const juce::String& identifier, const DeviceLists& lists)
{
    return listsIdentifier(getInputDevices(lists), identifier) || listsIdentifier(getOutputDevices(lists), identifier);
}

bool MidiCompatibility::testDevice(const juce::String& identifier, const DeviceLists& lists)
{
    // An identifier found in both lists is tested as an input only; its output is not opened.
    if (listsIdentifier(getInputDevices(lists), identifier)) {
        // The callback must outlive the device that points to it. The opened device is a
        // temporary, closed at the end of the return statement, before ignored goes.
        IgnoredInput ignored;
        return juce::MidiInput::openDevice(identifier, &ignored) != nullptr;
    }
    if (listsIdentifier(getOutputDevices(lists), identifier))
        return juce::MidiOutput::openDevice(identifier) != nullptr;
    return false;
}

bool MidiCompatibility::isBluetoothName(const juce::String& name, bool isInput)
{
    // "Wireless" counts for inputs only: "Wireless Keys" is Bluetooth as an input but not as an
    // output.
    return isInput ? containsAnyWord(name, { "Bluetooth", "BLE", "Wireless" })
                   : containsAnyWord(name, { "Bluetooth", "BLE" });
}

bool MidiCompatibility::isVirtualName(const juce::String& name, bool isInput)
{
    // Midi Through and VirMIDI are the kernel's own virtual ports.
    return isInput ? containsAnyWord(name, { "Virtual", "loopMIDI", "LoopBe", "Midi Through", "VirMIDI" })
                   : containsAnyWord(name, { "Virtual", "loopMIDI", "Midi Through", "VirMIDI" });
}
