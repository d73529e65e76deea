/*
 * Builds a popup menu from one division's record and turns the chosen item number back into a
 * change to that record. Each submenu has its own band of numbers: build adds the choice to the
 * band's base and apply subtracts it again. Device names are looked up in the list build left in
 * shownDevices, so apply must run on the object that built the menu. It reads the record again, so
 * only the chosen field differs from what is stored by then.
 */
#include "RoutingMenu.h"

namespace {
// Item numbers 300..399 name devices; a longer list is cut there.
constexpr int maxDevicesShown = 100;

// The record a keyboard edits: pedal for 2, lower for 1, upper otherwise.
int divisionOf(int manual)
{
    return (manual == 1 || manual == 2) ? manual : 0;
}

juce::String transposeText(int transpose)
{
    if (transpose == 0)
        return "Octave 0 (Original)";
    // Only the plus has to be added, since a negative number brings its own sign: "Octave +1",
    // "Octave -2".
    return "Octave " + juce::String(transpose > 0 ? "+" : "") + juce::String(transpose);
}
}  // namespace

RoutingMenu::RoutingMenu(std::vector<int> minChoices, std::vector<int> maxChoices)
    : noteMinChoices(std::move(minChoices)), noteMaxChoices(std::move(maxChoices))
{
}

RoutingMenu RoutingMenu::forManual()
{
    return RoutingMenu({ 0, 24, 36, 48, 60, 72 }, { 47, 59, 71, 83, 96, 127 });
}

RoutingMenu RoutingMenu::forPedal()
{
    return RoutingMenu({ 0, 12, 24, 36 }, { 35, 47, 49, 59 });
}

juce::PopupMenu RoutingMenu::build(const ManualRouting& routing, int manual)
{
    const auto route = routing.getRoute(divisionOf(manual));
    const auto noteText = [&routing](int note) {
        return routing.getNoteNameWithOctave(note) + " (" + juce::String(note) + ")";
    };

    juce::PopupMenu channels;
    for (int c = 1; c <= 16; ++c)
        channels.addItem(channelItems + c, "Channel " + juce::String(c), true, route.midiChannel == c);

    juce::PopupMenu transposes;
    // Adding 2 turns -2..2 into offsets 0..4, so no item number falls below the band's base.
    for (int t = -2; t <= 2; ++t)
        transposes.addItem(transposeItems + 2 + t, transposeText(t), true, route.octaveTranspose == t);

    shownDevices = routing.getAvailableMidiDevices();
    // Keeps device numbers inside their band; for a shorter list the range starts past the end and
    // nothing is removed.
    shownDevices.removeRange(maxDevicesShown, shownDevices.size());
    juce::PopupMenu devices;
    for (int i = 0; i < shownDevices.size(); ++i) {
        // The first entry means all devices and is stored as an empty name, so that is what ticks
        // it. A stored device that is not in the list leaves every entry without a tick.
        const bool isCurrent = i == 0 ? route.midiDevice.isEmpty() : route.midiDevice == shownDevices[i];
        devices.addItem(deviceItems + i, shownDevices[i], true, isCurrent);
    }

    juce::PopupMenu lows;
    for (const int m : noteMinChoices)
        lows.addItem(noteMinItems + m, noteText(m), true, route.noteMin == m);
    juce::PopupMenu highs;
    for (const int m : noteMaxChoices)
        highs.addItem(noteMaxItems + m, noteText(m), true, route.noteMax == m);

    juce::PopupMenu menu;
    menu.addSubMenu("MIDI Channel", channels);
    menu.addSubMenu("Octave Transpose", transposes);
    menu.addSubMenu("MIDI Device", devices);
    menu.addSeparator();
    menu.addSubMenu("Note Min (Split Low)", lows);
    menu.addSubMenu("Note Max (Split High)", highs);
    menu.addSeparator();
    menu.addItem(resetItem, "Reset to Defaults");
    return menu;
}

bool RoutingMenu::apply(ManualRouting& routing, int manual, int result)
{
    const int division = divisionOf(manual);
    // JUCE gives 0 for a menu closed without a choice, so nothing is stored or saved.
    if (result == 0)
        return false;
    if (result == resetItem) {
        routing.resetToDefaults(division);
    } else {
        auto route = routing.getRoute(division);
        // Each band ends where the next begins, so these tests depend on the bases rising in this
        // order. Channels count from 1: base plus 5 is channel 5.
        if (result >= channelItems && result < transposeItems) {
            route.midiChannel = result - channelItems;
        } else if (result >= transposeItems && result < deviceItems) {
            // Undoes the shift made in build: offset 1 becomes -1, offset 4 becomes +2.
            route.octaveTranspose = result - transposeItems - 2;
        } else if (result >= deviceItems && result < noteMinItems) {
            // An entry past the end of the remembered list leaves the device as it was.
            const int entry = result - deviceItems;
            if (entry == 0)
                route.midiDevice.clear();
            else if (entry < shownDevices.size())
                route.midiDevice = shownDevices[entry];
        } else if (result >= noteMinItems && result < noteMaxItems) {
            route.noteMin = result - noteMinItems;
        } else if (result >= noteMaxItems && result < resetItem) {
            route.noteMax = result - noteMaxItems;
        }
        routing.setRoute(division, route);
    }
    // Neither a reset nor, as far as this class relies on it, a stored record is written out by
    // itself, so both paths end in this one save.
    routing.saveConfig();
    return true;
}
