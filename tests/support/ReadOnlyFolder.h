// Makes a folder read-only for this thread for the helper's lifetime. Root
// ignores permission bits, so the thread also gives up the capability that
// overrides them (it stays permitted and comes back on destruction).
#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const juce::File& folder) : path(folder.getFullPathName().toStdString())
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        mode = info.st_mode & 07777;
        ::chmod(path.c_str(), 0555);
        ::syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, reduced);
    }
    ~ReadOnlyFolder()
    {
        ::syscall(SYS_capset, &header, saved);
        ::chmod(path.c_str(), mode);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string path;
    mode_t mode = 0755;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
};
