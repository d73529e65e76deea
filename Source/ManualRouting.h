// What the on-screen keyboards' routing menus need from the manual routing
// records (channel, transpose, device, note range of the upper, lower and
// pedal divisions): read and store one record, reset one, save all, list the
// MIDI inputs. ManualConfigRouting adapts the routing manager to it.
#pragma once

#include "midi/ManualConfiguration.h"

// One division's record, as the routing manager keeps it.
using ManualRoute = ManualConfiguration;

class ManualRouting {
public:
    virtual ~ManualRouting() = default;

    // manual: 0 upper, 1 lower, 2 pedal. Each call takes the routing lock.
    virtual ManualRoute getRoute(int manual) const = 0;
    virtual void setRoute(int manual, const ManualRoute& route) = 0;
    // The division's defaults; does not save.
    virtual void resetToDefaults(int manual) = 0;
    // Writes all three records.
    virtual void saveConfig() = 0;
    // "All Devices" followed by the MIDI inputs available now.
    virtual juce::StringArray getAvailableMidiDevices() const = 0;
    // "C4" for 60, "C-1" for 0.
    virtual juce::String getNoteNameWithOctave(int note) const = 0;
};
