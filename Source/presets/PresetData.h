// One registration of a manual: drawbars, percussion, vibrato, rotary speed
// and reverb, as the preset keys store and recall it.
#pragma once

#include "controls/ManualType.h"

#include <array>
#include <vector>

struct PresetData {
    static constexpr int numDrawbars = 9;

    juce::String name;  // empty or "Empty": an empty slot
    // 0 fully out (loudest) to 8 fully in (silent); reaches the facade as d / 8.
    std::array<int, numDrawbars> drawbars { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
    bool percOn = false;
    bool percSoft = false;
    bool percFast = false;
    bool perc3rd = false;
    int vibratoMode = 0;  // 0 none, 1-3 V1-V3, 4-6 C1-C3
    bool vibratoUpper = false;
    bool vibratoLower = false;
    int rotarySpeed = 1;  // 0 stop, 1 slow, 2 fast
    bool overdriveOn = false;  // kept in files, never applied or captured
    float reverbMix = 0.0f;

    bool isEmptySlot() const { return name.isEmpty() || name == "Empty"; }

    juce::var toJSON() const;
    // Anything that is not a JSON object gives a new record. Numbers that
    // are not finite count as absent; the others are held to their range.
    static PresetData fromJSON(const juce::var& value);

    // "888 8888 88": groups of three, four and two drawbars.
    juce::String getDrawbarsString() const;
    // Ignores blanks, '-', '_' and '"'; needs exactly nine digits 0-8. Digits
    // before a bad one are kept; false unless all nine were set.
    bool setDrawbarsFromString(const juce::String& text);

    bool operator==(const PresetData&) const = default;
};

struct PresetBank {
    juce::String name;
    std::vector<PresetData> presets;
};

// The vibrato selector's positions run V1, C1, V2, C2, V3, C3, while a
// registration numbers V1-V3 as 1-3 and C1-C3 as 4-6.
int getVibratoModeForPosition(int position);  // position held to 0-5
int getVibratoPositionForMode(int mode);      // -1 for mode 0 or an unknown mode
