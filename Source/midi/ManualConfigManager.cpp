#include "ManualConfigManager.h"

ManualConfigManager::ManualConfigManager(MidiDeviceProvider& devices)
    : devices(devices), file(getConfigFile(), FileStore::settingsCap)
{
    for (int d = 0; d < 3; ++d)
        records[static_cast<size_t>(d)] = ManualConfiguration::defaultFor(d);
    loadConfig();
    // A file that failed to load is moved aside at once, so the user can be
    // told at start rather than find it gone later.
    if (file.hasUnusableFile())
        saveConfig();
}

ManualConfigManager::~ManualConfigManager()
{
    // The owner is going: there is no one left to tell.
    onWriteFailed = nullptr;
    saveConfig();
}

juce::File ManualConfigManager::getConfigFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheDirty")
        .getChildFile("manual_config.json");
}

void ManualConfigManager::loadConfig()
{
    const auto root = file.loadJsonObject();
    if (root.getDynamicObject() == nullptr)
        return;
    const auto loaded = ManualConfigFile::fromJSON(root);
    const juce::ScopedLock sl(lock);
    records = loaded;
}

bool ManualConfigManager::saveConfig()
{
    ManualConfigurations copy;
    {
        const juce::ScopedLock sl(lock);
        copy = records;
    }
    const auto written = file.saveJson(ManualConfigFile::toJSON(copy));
    // Until the owner listens (the start's save), a failure waits to be told.
    if (written.failed() && onWriteFailed && file.takeFailureToTell())
        onWriteFailed(FileStore::describeFailure(written));
    return written.wasOk();
}

int ManualConfigManager::recordIndex(ManualType manual)
{
    switch (static_cast<int>(manual)) {
    case 2: return 2;
    case 1: return 1;
    default: return 0;
    }
}

ManualConfiguration ManualConfigManager::getConfig(ManualType manual) const
{
    const juce::ScopedLock sl(lock);
    return records[static_cast<size_t>(recordIndex(manual))];
}

void ManualConfigManager::setConfig(ManualType manual, const ManualConfiguration& config)
{
    const juce::ScopedLock sl(lock);
    records[static_cast<size_t>(recordIndex(manual))] = config;
}

void ManualConfigManager::resetToDefaults(int manual)
{
    if (manual < 0 || manual > 2)
        return;
    const juce::ScopedLock sl(lock);
    records[static_cast<size_t>(manual)] = ManualConfiguration::defaultFor(manual);
}

juce::StringArray ManualConfigManager::getAvailableMidiDevices() const
{
    juce::StringArray names { "All Devices" };
    for (const auto& device : devices.getAvailableDevices())
        names.add(device.name);
    return names;
}

juce::String ManualConfigManager::getNoteNameWithOctave(int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Meant for 0..127; the modulo is kept non-negative so no other value reads outside the table.
    const int index = ((note % 12) + 12) % 12;
    return juce::String(names[index]) + juce::String(note / 12 - 1);
}
