// Adapts the routing manager (getConfig/setConfig per division, under its
// lock) to ManualRouting, field by field, without this header depending on
// it: the console writes ManualConfigRouting<ManualConfigManager>.
#pragma once

#include "ManualRouting.h"

#include <type_traits>

template <class Manager>
class ManualConfigRouting final : public ManualRouting {
public:
    explicit ManualConfigRouting(Manager& managerToUse) : manager(managerToUse) {}

    ManualRoute getRoute(int manual) const override
    {
        const auto config = manager.getConfig(toDivision(manual));
        ManualRoute route;
        route.midiChannel = config.midiChannel;
        route.octaveTranspose = config.octaveTranspose;
        route.midiDevice = config.midiDevice;
        route.noteMin = config.noteMin;
        route.noteMax = config.noteMax;
        return route;
    }
    void setRoute(int manual, const ManualRoute& route) override
    {
        auto config = manager.getConfig(toDivision(manual));
        config.midiChannel = route.midiChannel;
        config.octaveTranspose = route.octaveTranspose;
        config.midiDevice = route.midiDevice;
        config.noteMin = route.noteMin;
        config.noteMax = route.noteMax;
        manager.setConfig(toDivision(manual), config);
    }
    void resetToDefaults(int manual) override { manager.resetToDefaults(manual); }
    void saveConfig() override { manager.saveConfig(); }
    juce::StringArray getAvailableMidiDevices() const override { return manager.getAvailableMidiDevices(); }
    juce::String getNoteNameWithOctave(int note) const override { return Manager::getNoteNameWithOctave(note); }

private:
    // The manager's own division type, taken from getConfig's parameter.
    template <class R, class M, class A>
    static std::decay_t<A> parameterOf(R (M::*)(A) const);
    template <class R, class M, class A>
    static std::decay_t<A> parameterOf(R (M::*)(A));
    using Division = decltype(parameterOf(&Manager::getConfig));

    static Division toDivision(int manual) { return static_cast<Division>(manual); }

    Manager& manager;

    JUCE_DECLARE_NON_COPYABLE(ManualConfigRouting)
};
