// A properties file in JUCE's XML form (<PROPERTIES><VALUE name=".." val=".."/>),
// read afresh for every look-up and saved at once for every change, through
// the file layer: a file that cannot be read is kept aside as .bad before the
// first save, never overwritten.
#pragma once

#include <juce_core/juce_core.h>

class PropertiesStore {
public:
    explicit PropertiesStore(juce::File file) : file(std::move(file)) {}

    const juce::File& getFile() const { return file; }

    // The fallback when the key, or a readable file, is missing.
    juce::String getValue(const juce::String& key, const juce::String& fallback = {}) const;

    struct Saved {
        juce::Result result = juce::Result::ok();
        juce::File keptCopy;  // where an unreadable file went, for the caller to tell the user
        // A failed write the user has not been told of: true once per file,
        // and again only after a write of it has worked.
        bool isFailureToTell = false;
    };
    // Keeps the file's other keys; creates the folder when missing. Message
    // thread only.
    Saved setValue(const juce::String& key, const juce::String& value);

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PropertiesStore)
};
