// One organ per user: a lock on a file in the user's own folder, held while
// the object lives and dropped by the system if the process dies. JUCE's own
// single-instance lock on Linux is one file for the whole machine, so one
// user's organ (or a lock file left by another user) would keep every other
// user's from starting.
#pragma once

#include <juce_core/juce_core.h>

class InstanceLock {
public:
    explicit InstanceLock(const juce::File& lockFile);
    ~InstanceLock();

    // True only when another running instance holds the lock. Where the file
    // cannot be opened or locked at all, a name in the abstract socket space
    // (this user's, for this file) is the lock, so a second organ still gives way.
    bool heldElsewhere() const { return otherHolder; }

    // The lock of this user's organ.
    static juce::File userLockFile();

private:
    int handle = -1;
    int socketHandle = -1;
    bool otherHolder = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InstanceLock)
};
