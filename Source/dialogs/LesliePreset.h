// One rotary-speaker preset and its .les file: a one-line JSON object with the
// thirty parameters grouped as the dialog shows them. A plain value; the
// reader holds every number to its range.
#pragma once

#include "LeslieParameters.h"

#include <juce_core/juce_core.h>

class LesliePreset {
public:
    // A .les file is about 1 KB; anything far larger is not one.
    static constexpr juce::int64 fileCap = 1 << 20;

    juce::String name = "Default";
    juce::String description = "Classic Leslie 122 default values";
    juce::String version = "1.0";

    LesliePreset();
    // Throws std::runtime_error "Failed to load preset from file: <path> (<reason>)"
    // when the file cannot be read or holds no preset.
    explicit LesliePreset(const juce::File& file);

    double getValue(int index) const { return values[static_cast<size_t>(index)]; }
    // Stored as its type holds it (an integer truncated, a float at float
    // precision); not clamped.
    void setValue(int index, double value);
    const LeslieParameters::Values& getValues() const { return values; }

    bool loadFromFile(const juce::File& file);
    // Loads the file; why it holds no preset ("malformed", "too large",
    // "empty", "not a preset"...), or empty when it does.
    juce::String explainLoad(const juce::File& file);
    juce::Result saveToFile(const juce::File& file) const;

    juce::String toJson() const;
    // False, with the record unchanged, when the text is not a JSON object.
    // Otherwise the three texts are replaced, each group present as an object
    // has every key read (a missing key reads as 0; a number that is not
    // finite is ignored), and everything is clamped.
    bool fromJson(const juce::String& text);

    void clampToValidRanges();
    bool validate() const;  // every value finite and within its range
    // Name, description and the thirty values; the version stays.
    void setDefaultValues();

    static LesliePreset createClassicLeslie122();
    static LesliePreset createFastRotation();
    static LesliePreset createSlowGentle();

private:
    LeslieParameters::Values values {};

    JUCE_LEAK_DETECTOR(LesliePreset)
};
