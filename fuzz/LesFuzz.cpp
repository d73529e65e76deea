// Feeds arbitrary text to the .les reader. Whatever it accepts must be a
// valid preset that survives its own file format unchanged.
#include "dialogs/LesliePreset.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    LesliePreset preset;
    if (!preset.fromJson(text))
        return 0;
    if (!preset.validate())
        __builtin_trap();
    LesliePreset again;
    if (!again.fromJson(preset.toJson()) || again.getValues() != preset.getValues() || again.name != preset.name
        || again.description != preset.description || again.version != preset.version)
        __builtin_trap();
    return 0;
}
