#include "FileOpener.h"

namespace FileOpener {

namespace {

bool openWithDesktop(const juce::File& file)
{
    // Detached: the desktop's program outlives the call and we never wait for it.
    juce::ChildProcess process;
    return process.start(juce::StringArray { "xdg-open", file.getFullPathName() }, 0);
}

Opener& opener()
{
    static Opener current;
    return current;
}

} // namespace

bool open(const juce::File& file) { return opener() ? opener()(file) : openWithDesktop(file); }

void setOpener(Opener o) { opener() = std::move(o); }

} // namespace FileOpener
