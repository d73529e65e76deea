// Bank files as an earlier session left them, and what is on disk now.
#pragma once

#include "presets/PresetFiles.h"

#include "TempFiles.h"

#include <gtest/gtest.h>

// count registrations named prefix 1, prefix 2, ...
inline PresetFiles::Slots makeNamedSlots(const juce::String& prefix, int count = 9)
{
    PresetFiles::Slots slots;
    for (int i = 0; i < count && i < 9; ++i) {
        auto& preset = slots[static_cast<size_t>(i)];
        preset.name = prefix + " " + juce::String(i + 1);
        preset.drawbars = { i % 9, 8, 0, 8, 0, 8, 0, 8, i % 9 };
        preset.rotarySpeed = i % 3;
    }
    return slots;
}

inline void writeText(const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText(text, false, false, nullptr));
}

// A bank file whose presets array holds count entries named prefix 1...
inline juce::String makeBankFileText(ManualType manual, int bank, const juce::String& prefix, int count)
{
    juce::Array<juce::var> entries;
    for (int i = 1; i <= count; ++i) {
        PresetData preset;
        preset.name = prefix + " " + juce::String(i);
        preset.drawbars[0] = i % 9;
        entries.add(preset.toJSON());
    }
    auto file = PresetFiles::makeBankFile(manual, bank, {});
    file.getDynamicObject()->setProperty("presets", entries);
    return juce::JSON::toString(file, true, 15);
}

inline juce::String readText(const juce::File& file) { return file.loadFileAsString(); }

// The nine slots the bank file on disk holds; new records when it does not read.
inline PresetFiles::Slots readBankFromDisk(ManualType manual, int bank)
{
    PresetFiles::Slots slots;
    PresetFiles::readBankFile(juce::JSON::parse(readText(PresetFiles::getBankFile(manual, bank))), slots);
    return slots;
}
