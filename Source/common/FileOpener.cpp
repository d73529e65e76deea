/*
 * Hands a file to the replacement opener when one is set; otherwise finds xdg-open on PATH, starts
 * it as a child process and polls it through the scheduler until it exits. The replacement is a
 * single static without a lock, so setOpener belongs on the same thread as open.
 */
#include "FileOpener.h"

#include <unistd.h>

namespace FileOpener {

namespace {

constexpr const char* desktopOpener = "xdg-open";
constexpr int watchIntervalMs = 100;

juce::File findOnPath(const juce::String& program)
{
    for (const auto& dir : juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {})) {
        // Skips empty and relative entries, which would make the result depend on the current
        // directory.
        if (!juce::File::isAbsolutePath(dir))
            continue;
        const auto candidate = juce::File(dir).getChildFile(program);
        // Directories can pass the X_OK test too, hence the check for a file first.
        if (candidate.existsAsFile() && ::access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Polls until the opener ends; it stays a child of ours until then, so it is
// reaped rather than left a zombie.
void watch(std::shared_ptr<juce::ChildProcess> process, Failure onFailure, Scheduler& scheduler)
{
    // The lambda's shared_ptr keeps the process object alive between polls. The scheduler is held
    // by reference and must outlive them.
    scheduler.callAfterDelay(watchIntervalMs, [process, onFailure, &scheduler] {
        if (process->isRunning()) {
            watch(process, onFailure, scheduler);
            return;
        }
        const auto code = process->getExitCode();
        if (code != 0 && onFailure)
            onFailure(juce::String("The desktop's opener (") + desktopOpener + ") ended with code " + juce::String(code)
                      + ": no program could show the page.");
    });
}

void openWithDesktop(const juce::File& file, Failure onFailure, Scheduler& scheduler)
{
    const auto program = findOnPath(desktopOpener);
    if (program == juce::File()) {
        if (onFailure)
            onFailure(juce::String("The desktop's opener (") + desktopOpener + ") was not found.");
        return;
    }
    auto process = std::make_shared<juce::ChildProcess>();
    // Stream flags of 0 ask for neither stdout nor stderr, since nothing here reads them.
    if (!process->start(juce::StringArray { program.getFullPathName(), file.getFullPathName() }, 0)) {
        if (onFailure)
            onFailure(juce::String("The desktop's opener (") + desktopOpener + ") could not be started.");
        return;
    }
    watch(std::move(process), std::move(onFailure), scheduler);
}

Opener& opener()
{
    static Opener current;
    return current;
}

} // namespace

void open(const juce::File& file, Failure onFailure, Scheduler& scheduler)
{
    // An empty std::function tests false, which is how setOpener({}) brings xdg-open back. A
    // replacement gets no scheduler.
    if (opener())
        opener()(file, std::move(onFailure));
    else
        openWithDesktop(file, std::move(onFailure), scheduler);
}

void setOpener(Opener o) { opener() = std::move(o); }

} // namespace FileOpener
