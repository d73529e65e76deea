/*
 * Fills three in-memory records with each manual's defaults and answers the menu's questions about
 * devices and note names.
 */
#include "FakeRouting.h"

FakeRouting::FakeRouting()
{
    for (int m = 0; m < 3; ++m)
        routes[m] = defaultRoute(m);
}

ManualRoute FakeRouting::defaultRoute(int manual)
{
    ManualRoute route;
    route.midiChannel = manual + 1;
    // Manual 2 spans notes 24 to 49; others keep ManualRoute's own range.
    if (manual == 2) {
        route.noteMin = 24;
        route.noteMax = 49;
    }
    return route;
}

void FakeRouting::resetToDefaults(int manual)
{
    if (manual >= 0 && manual <= 2)
        routes[manual] = defaultRoute(manual);
}

juce::StringArray FakeRouting::getAvailableMidiDevices() const
{
    juce::StringArray list { "All Devices" };
    list.addArray(devices);
    return list;
}

juce::String FakeRouting::getNoteNameWithOctave(int note) const
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 60 gives index 0 and octave 5 - 1, so "C4".
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}
