/*
 * Words two kinds of file trouble for the user, printing a short line to standard output before
 * showing a warning box.
 */
#include "KeptFileNotice.h"

#include "common/MessageBoxes.h"

#include <iostream>

void showKeptFileNotice(const juce::String& title, const juce::File& file, const juce::File& keptCopy,
                        const juce::String& replacement)
{
    // An empty File means that no copy was made. Both sentences begin with a space because they
    // follow "could not be read." directly.
    const auto where = keptCopy == juce::File() ? juce::String(" It could not be moved aside and is left as it is.")
                                                : " It was kept as " + keptCopy.getFullPathName() + ".";
    std::cout << file.getFullPathName() << " could not be read" << std::endl;
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, title,
                              file.getFullPathName() + " could not be read." + where + " " + replacement);
}

void showWriteFailureNotice(const juce::String& title, const juce::String& what, const juce::String& failure,
                            const juce::String& consequence)
{
    // Line breaks are joined so that the console gets one line: a path and a reason on two lines
    // print as "path: reason". The box keeps the break.
    std::cout << what << " not saved: " << failure.replace("\n", ": ") << std::endl;
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, title,
                              "Could not write " + what + ":\n" + failure + "\n" + consequence);
}
