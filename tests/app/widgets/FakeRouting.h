// Routing records in memory, for the keyboards' menus: defaults as the
// routing manager gives them, saves counted, the device list settable.
#pragma once

#include "ManualRouting.h"

class FakeRouting final : public ManualRouting {
public:
    FakeRouting();

    ManualRoute getRoute(int manual) const override { return routes[index(manual)]; }
    void setRoute(int manual, const ManualRoute& route) override { routes[index(manual)] = route; }
    void resetToDefaults(int manual) override;
    void saveConfig() override { ++numSaves; }
    juce::StringArray getAvailableMidiDevices() const override;
    juce::String getNoteNameWithOctave(int note) const override;

    static ManualRoute defaultRoute(int manual);

    ManualRoute routes[3];
    juce::StringArray devices;  // after "All Devices"
    int numSaves = 0;

private:
    static size_t index(int manual) { return manual == 1 || manual == 2 ? static_cast<size_t>(manual) : 0; }
};
