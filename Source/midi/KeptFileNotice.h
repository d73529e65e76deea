// Tells the user, once, that a per-user file could not be read and where it
// was kept before the defaults replaced it, or could not be written.
#pragma once

#include <juce_core/juce_core.h>

// keptCopy is empty when the file could not be moved aside (it is then left
// as it is); replacement is the sentence that says what is used instead
// ("The default MIDI mappings are used.").
void showKeptFileNotice(const juce::String& title, const juce::File& file, const juce::File& keptCopy,
                        const juce::String& replacement);

// Tells the user that a per-user file could not be written. failure gives the
// file and the reason (FileStore::describeFailure); consequence says what is
// kept only in memory ("The routing holds only until the organ closes.").
void showWriteFailureNotice(const juce::String& title, const juce::String& what, const juce::String& failure,
                            const juce::String& consequence);
