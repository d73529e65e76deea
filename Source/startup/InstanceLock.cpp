#include "InstanceLock.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// A name in the abstract socket space, which needs no folder at all: this
// user's, for this lock file. Bound, it is held until the socket closes,
// which the system does when the process dies.
int bindNamedSocket(const juce::File& lockFile, bool& taken)
{
    const auto name = "corvanthe-instance-" + juce::String(static_cast<juce::int64>(::getuid())) + "-"
                      + juce::String::toHexString(lockFile.getFullPathName().hashCode64());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto length = juce::jmin(name.getNumBytesAsUTF8(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.toRawUTF8(), length);  // sun_path[0] stays 0: abstract
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return -1;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), size) == 0)
        return handle;
    taken = errno == EADDRINUSE;
    ::close(handle);
    return -1;
}

} // namespace

InstanceLock::InstanceLock(const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    handle = openLockFile(lockFile);
    if (handle < 0) {
        // No file to lock (a home that cannot be written, with none made yet):
        // a socket name serves instead. Only then, since another account can
        // bind a name in that space first, and could keep this one from starting.
        bool socketTaken = false;
        socketHandle = bindNamedSocket(lockFile, socketTaken);
        otherHolder = socketTaken;
        return;
    }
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
    if (socketHandle >= 0)
        ::close(socketHandle);
}

juce::File InstanceLock::userLockFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheV2Dirty")
        .getChildFile("instance.lock");
}
