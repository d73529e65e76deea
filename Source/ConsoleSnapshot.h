// The console's configuration snapshot (.cvn): drawbars, percussion, vibrato,
// three knobs and the rotary switch, as one line of XML. Each control is read
// and moved on the board as its row of the control table says. Message
// thread only.
#pragma once

#include <juce_core/juce_core.h>

class ControlBoard;
class CorvantheAudioEngine;

class ConsoleSnapshot {
public:
    static constexpr const char* extension = ".cvn";
    // The chosen file with the snapshot's extension in place of its own.
    static juce::File withExtension(const juce::File& chosen);

    // True when the whole file was written.
    static bool save(const juce::File& file, const ControlBoard& board);
    // False, with nothing moved, when the file does not read as a snapshot.
    // Each control the file holds moves as a learned value moves it and goes
    // to the engine (which may be null) while the engine runs.
    static bool load(const juce::File& file, ControlBoard& board, CorvantheAudioEngine* engine);
};
