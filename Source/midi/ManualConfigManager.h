// The routing of incoming MIDI notes to the organ's three divisions, kept in
// manual_config.json. The records are read on the MIDI thread for every
// routed message and changed on the message thread by the routing menus;
// one lock guards them, never held during file work or with another lock.
#pragma once

#include "ManualConfiguration.h"
#include "controls/ManualType.h"
#include "MidiDeviceProvider.h"

#include "common/FileStore.h"

#include <functional>

class ManualConfigManager {
public:
    // Defaults, then the file's values; a file that failed to load is kept as
    // .bad and replaced by the defaults right away.
    explicit ManualConfigManager(MidiDeviceProvider& devices = MidiDeviceProvider::system());
    // Writes the file, changed or not.
    ~ManualConfigManager();

    // Replaces the records from the file; a missing or unreadable file keeps them.
    void loadConfig();
    // Writes the three records, creating the folder; the first save over a file
    // that failed to load keeps that file as .bad. False when the write failed.
    bool saveConfig();
    // A failed write, said once until a write works: the file's path and the
    // reason, on two lines. Not called by the destructor's save.
    std::function<void(const juce::String& failure)> onWriteFailed;

    // 2 is the pedal, 1 the lower manual, any other value the upper manual.
    ManualConfiguration getConfig(ManualType manual) const;
    void setConfig(ManualType manual, const ManualConfiguration& config);
    // 0, 1 or 2; any other value changes nothing. Does not save.
    void resetToDefaults(int manual);

    // "All Devices" and then the names of the inputs available now.
    juce::StringArray getAvailableMidiDevices() const;
    // "C4" for 60, "C-1" for 0, "G9" for 127.
    static juce::String getNoteNameWithOctave(int note);

    // Where a file that failed to load was moved (empty when none was): the
    // owner tells the user once.
    juce::File getKeptCopy() const { return file.getKeptCopy(); }
    static juce::File getConfigFile();

private:
    static int recordIndex(ManualType manual);

    MidiDeviceProvider& devices;
    GuardedFile file;
    mutable juce::CriticalSection lock;
    ManualConfigurations records;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManualConfigManager)
};
