/*
 * These tests check how MIDI ports are classified by name, merged into one device list and watched
 * for changes. Both the list functions and LegacyMidiDevicePoller take functions that return the
 * inputs and outputs, and FakeDevices supplies these, so no real ports are needed. A poller
 * remembers the devices it saw last and reports the differences when checkForChanges is called,
 * which the tests do by hand.
 */
#include "startup/LegacyMidiDevicePoller.h"
#include "startup/MidiCompatibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Midi = MidiCompatibility;
using DeviceList = juce::Array<juce::MidiDeviceInfo>;

juce::MidiDeviceInfo port(const char* name, const char* identifier) { return { name, identifier }; }

// Device lists a test can change between calls.
struct FakeDevices {
    DeviceList inputs, outputs;

    // The functions capture this object and read its lists at each call, so a change to the fake
    // is seen by a poller that already exists. The object must outlive whatever holds the
    // functions.
    Midi::DeviceLists lists()
    {
        return { [this] { return inputs; }, [this] { return outputs; } };
    }
};

TEST(MidiCompatibility, NamesAreJudgedByWholeWords)
{
    // A keyword counts only as a whole word: "Playable" contains "ble" and "Virtualizer" begins
    // with "virtual", yet neither matches, while the hyphen in "BLE-MIDI" separates words. Some
    // names depend on the direction: "Wireless" means Bluetooth and "LoopBe" means virtual for
    // inputs only.
    const struct {
        const char* name;
        bool inputBluetooth, outputBluetooth, inputVirtual, outputVirtual;
    } cases[] = {
        { "USB MIDI Cable", false, false, false, false },
        { "USB-Keys 49", false, false, false, false },
        { "Playable Synth", false, false, false, false },
        { "rtpMIDI Network Session 1", false, false, false, false },
        { "Network MIDI", false, false, false, false },
        { "Bluetooth MIDI Keys", true, true, false, false },
        { "WIDI BLE-MIDI", true, true, false, false },
        { "ble", true, true, false, false },
        { "Wireless Keys", true, false, false, false },
        { "LoopBe Internal MIDI", false, false, true, false },
        { "loopMIDI Port 1", false, false, true, true },
        { "Virtual Raw MIDI 1-0", false, false, true, true },
        { "Midi Through Port-0", false, false, true, true },
        { "VirMIDI 2-0", false, false, true, true },
        { "Virtualizer", false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is true for an input and false for an output.
        EXPECT_EQ(Midi::isBluetoothName(c.name, true), c.inputBluetooth);
        EXPECT_EQ(Midi::isBluetoothName(c.name, false), c.outputBluetooth);
        EXPECT_EQ(Midi::isVirtualName(c.name, true), c.inputVirtual);
        EXPECT_EQ(Midi::isVirtualName(c.name, false), c.outputVirtual);
    }
}

TEST(MidiCompatibility, InputsAndOutputsSharingAnIdentifierAreListedOnce)
{
    FakeDevices fake;
    fake.inputs = { port("Keys", "a"), port("Wireless Keys", "w") };
    fake.outputs = { port("Keys out", "a"), port("Synth", "b") };

    // Inputs come first, then outputs with a new identifier: a, w and b, three entries from four
    // ports. The shared entry keeps the name of its input, "Keys".
    const auto all = Midi::getAvailableDevices(fake.lists());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].identifier, "a");
    EXPECT_TRUE(all[0].isInput);
    EXPECT_TRUE(all[0].isOutput);
    EXPECT_EQ(all[0].name, "Keys");
    // "Wireless Keys" counts as Bluetooth only when it is judged as an input.
    EXPECT_TRUE(all[1].isBluetooth) << "judged as an input";
    EXPECT_EQ(all[2].identifier, "b");
    EXPECT_FALSE(all[2].isInput);
    EXPECT_TRUE(all[2].isOutput);
    for (const auto& d : all)
        EXPECT_TRUE(d.isAvailable);

    EXPECT_TRUE(Midi::isDeviceConnected("b", fake.lists()));
    EXPECT_FALSE(Midi::isDeviceConnected("c", fake.lists()));
    EXPECT_FALSE(Midi::testDevice("nope", fake.lists()));
}

TEST(MidiCompatibility, CapabilitiesAreTheFixedRecord)
{
    const auto c = Midi::getCapabilities();
    EXPECT_TRUE(c.supportsHotPlug);
    EXPECT_TRUE(c.supportsBluetooth);
    EXPECT_EQ(c.maxInputDevices, 16);
    EXPECT_EQ(c.maxOutputDevices, 16);
    EXPECT_EQ(c.bestAPI, 1);
}

class PollerTest : public ::testing::Test {
protected:
    FakeDevices fake;
    // The callbacks append to this one list, so their order relative to each other can be checked
    // as well as their number.
    std::vector<std::string> calls;

    // The poller takes the devices present now as its starting point, so a test fills the fake
    // before this call with whatever should not be reported. The callbacks refer to the fixture,
    // so the poller must not outlive it.
    std::unique_ptr<LegacyMidiDevicePoller> makePoller()
    {
        auto poller = std::make_unique<LegacyMidiDevicePoller>(fake.lists());
        poller->onDeviceAdded = [this](const juce::MidiDeviceInfo& d) { calls.push_back("added " + d.identifier.toStdString()); };
        poller->onDeviceRemoved = [this](const juce::MidiDeviceInfo& d) {
            calls.push_back("removed " + d.identifier.toStdString());
        };
        poller->onDevicesChanged = [this] { calls.push_back("changed"); };
        return poller;
    }
};

TEST_F(PollerTest, APassReportsAddedThenRemovedThenOneChange)
{
    fake.inputs = { port("Keys", "in1") };
    fake.outputs = { port("Synth", "out1") };
    auto poller = makePoller();

    // One input appears and the only output goes. Both fall into one pass, so "changed" comes once
    // and last, and in1, known from the start, is not reported.
    fake.inputs.add(port("Pads", "in2"));
    fake.outputs.clear();
    poller->checkForChanges();
    EXPECT_EQ(calls, (std::vector<std::string> { "added in2", "removed out1", "changed" }));

    calls.clear();
    // Devices are compared by identifier, so a new name under the same identifier is not a change.
    fake.inputs.getReference(0).name = "Keys renamed";
    poller->checkForChanges();
    EXPECT_TRUE(calls.empty()) << "a rename keeps the identifier";
}

TEST_F(PollerTest, AChangeIsMarkedEvenWithoutItsCallback)
{
    auto poller = makePoller();
    // An empty callback is skipped, and the closing "changed" call still comes.
    poller->onDeviceAdded = nullptr;
    fake.inputs.add(port("Keys", "in1"));
    poller->checkForChanges();
    EXPECT_EQ(calls, (std::vector<std::string> { "changed" }));
}

} // namespace
