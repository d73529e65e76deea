// Adapts the routing manager (getConfig/setConfig per division, under its
// lock) to what the keyboards' routing menus use.
#pragma once

#include "ManualRouting.h"
#include "midi/ManualConfigManager.h"

// Forwards each call straight to the manager and keeps no record of its own. getRoute returns a
// copy, so an edit counts only once it is handed back through setRoute. Callers pass a division
// number from 0 to 2, and the manager, held by reference, must outlive this object.
class ManualConfigRouting final : public ManualRouting {
public:
    explicit ManualConfigRouting(ManualConfigManager& managerToUse) : manager(managerToUse) {}

    ManualRoute getRoute(int manual) const override { return manager.getConfig(static_cast<ManualType>(manual)); }
    void setRoute(int manual, const ManualRoute& route) override { manager.setConfig(static_cast<ManualType>(manual), route); }
    void resetToDefaults(int manual) override { manager.resetToDefaults(manual); }
    void saveConfig() override { manager.saveConfig(); }
    juce::StringArray getAvailableMidiDevices() const override { return manager.getAvailableMidiDevices(); }
    juce::String getNoteNameWithOctave(int note) const override { return ManualConfigManager::getNoteNameWithOctave(note); }

private:
    ManualConfigManager& manager;

    JUCE_DECLARE_NON_COPYABLE(ManualConfigRouting)
};
