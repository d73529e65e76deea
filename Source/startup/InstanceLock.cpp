#include "InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int openLockFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    int handle;
    do
        handle = ::open(path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (handle < 0 && errno == EINTR);
    // A read-only home, or a file left by another account: an existing file
    // can still be locked for reading.
    if (handle < 0 && (errno == EACCES || errno == EROFS)) {
        do
            handle = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        while (handle < 0 && errno == EINTR);
    }
    return handle;
}

} // namespace

InstanceLock::InstanceLock(const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    handle = openLockFile(lockFile);
    if (handle < 0)
        return;
    // Held by the open file, so a second lock in this process is refused too.
    int result;
    do
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return;
    otherHolder = errno == EWOULDBLOCK;
    ::close(handle);
    handle = -1;
}

InstanceLock::~InstanceLock()
{
    if (handle >= 0)
        ::close(handle);  // drops the lock
}

juce::File InstanceLock::userLockFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheV2Dirty")
        .getChildFile("instance.lock");
}
