// settings.xml: the audio format, the listed MIDI inputs, MIDI auto-detection,
// the console-log flag and the expression pedal's range. No state of its own:
// every call goes to the file. Message thread only.
#pragma once

#include "common/SettingsStore.h"

#include <juce_core/juce_core.h>

class SettingsManager : public SettingsStore {
public:
    SettingsManager() = default;

    static juce::File getSettingsFile();
    juce::File settingsFile() const override { return getSettingsFile(); }
    Settings loadSettings() const override;
    // Each step logs its line.
    juce::Result saveSettings(const Settings& settings) override;
    juce::Result saveExpressionRange(int expressionMin, int expressionMax) override;
    bool storesAudioFormat() const override;

    // At start: a present file that does not read as settings is moved aside
    // now and the user told, rather than find it gone at the first save.
    // Returns whether it was.
    static bool keepUnreadableFileAtStart();

private:
    static std::unique_ptr<juce::XmlElement> createXml(const Settings& settings);
    // The tree to the file, its folder made when missing; each step logs its line.
    static juce::Result writeFile(const juce::XmlElement& xml);
    // A present file that did not read as settings is moved aside once,
    // before it is overwritten; keptCopy names where (empty when nothing was
    // moved). False when it had to be moved and could not be.
    static bool keepUnreadableFile(const juce::File& file, juce::File& keptCopy);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsManager)
};
