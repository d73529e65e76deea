/*
 * Builds and parses drawbar identifiers, with drawbarPrefix giving both directions their spelling,
 * so a non-negative index written by drawbarId comes back from parseDrawbar with its manual.
 */
#include "ControlIds.h"

#include "common/CheckedNumbers.h"

#include <iterator>
#include <limits>

namespace ControlIds {

juce::String drawbarPrefix(ManualType manual)
{
    switch (manual) {
    case ManualType::Lower: return "lowerDrawbar";
    case ManualType::Pedal: return "pedalDrawbar";
    case ManualType::Upper: break;
    }
    return "upperDrawbar";
}

juce::String drawbarId(ManualType manual, int index) { return drawbarPrefix(manual) + juce::String(index); }

int trailingNumber(const juce::String& elementId)
{
    int start = elementId.length();
    // Walks back over the final digits only; the zero test stops an all-digit identifier from
    // reading before its start. "upperDrawbar12" leaves start at 12.
    while (start > 0 && juce::CharacterFunctions::isDigit(elementId[start - 1]))
        --start;
    const auto number = CheckedNumbers::parseInteger(elementId.substring(start));
    return number ? CheckedNumbers::clampToInt(*number, 0, std::numeric_limits<int>::max()) : 0;
}

std::optional<Drawbar> parseDrawbar(const juce::String& elementId)
{
    for (auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal })
        if (elementId.startsWith(drawbarPrefix(manual)))
            return Drawbar { manual, trailingNumber(elementId) };
    return std::nullopt;
}

juce::String drawbarFootage(int index)
{
    static constexpr const char* footages[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    static_assert(std::size(footages) == manualDrawbars, "one footage a drawbar");
    // Parsed indices arrive unchecked, so this test keeps a negative or too large one from reading
    // outside the array.
    return juce::isPositiveAndBelow(index, manualDrawbars) ? juce::String(footages[index]) : juce::String();
}

} // namespace ControlIds
