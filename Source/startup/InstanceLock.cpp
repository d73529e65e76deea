#include "InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

InstanceLock::InstanceLock(const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    handle = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return;
    // An open-file-description lock: two locks in one process exclude each
    // other too, as two processes do.
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result;
    do
        result = ::fcntl(handle, F_OFD_SETLK, &request);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return;
    otherHolder = errno == EAGAIN || errno == EACCES;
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
