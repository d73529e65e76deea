// What the computer offers against what Corvanthe needs: seven requirements,
// each met or not, critical or not, with the measured value and a fix. The
// operating-system items of a Windows build have fixed answers here, so only
// memory, free disk space and the display can fail, and none is critical.
// Message thread only (the display list belongs to it).
#pragma once

#include <juce_core/juce_core.h>

class SystemCompatibility {
public:
    SystemCompatibility() = delete;

    struct SystemInfo {
        bool is64Bit = false;
        juce::String windowsVersion;
        juce::String windowsBuild;
        int cpuCount = 1;
        juce::uint64 totalMemoryBytes = 0;
        juce::uint64 availableMemoryBytes = 0;
        juce::uint64 totalDiskBytes = 0;
        juce::uint64 freeDiskBytes = 0;
        int displayWidth = 0;
        int displayHeight = 0;
        float displayScale = 1.0f;
        juce::String vcRedistVersion;
        bool dwmCompositionEnabled = false;
    };

    struct Requirement {
        juce::String name;
        juce::String description;
        bool met = false;
        bool critical = true;
        juce::String detail;
        juce::String fix;
        juce::String downloadUrl;
    };

    // One fresh sample of the machine; nothing is cached.
    static SystemInfo getSystemInfo();
    static void detectWindowsVersion(SystemInfo& info);
    // Processors, memory (available memory from /proc/meminfo) and the free
    // space of the volume that holds the application.
    static void detectHardware(SystemInfo& info);
    static void detectVCRedist(SystemInfo& info);
    static void detectDisplayInfo(SystemInfo& info);

    // The seven requirements, from one sample for the texts and fresh ones
    // for the memory and disk tests.
    static juce::Array<Requirement> checkAllRequirements();
    // The same table from a given sample and test answers.
    static juce::Array<Requirement> buildRequirements(const SystemInfo& sample, bool ramOk, bool diskOk);
    // False when a critical requirement is unmet.
    static bool meetsMinimumRequirements();

    static bool hasEnoughRAM(juce::uint64 mebibytes);
    static bool hasEnoughRAM(const SystemInfo& sample, juce::uint64 mebibytes);
    static bool hasEnoughDiskSpace(juce::uint64 mebibytes);
    static bool hasEnoughDiskSpace(const SystemInfo& sample, juce::uint64 mebibytes);

    // A binary whose libraries are missing never starts here, so none is.
    static juce::StringArray getMissingDLLs() { return {}; }
    static bool canLoadDLL(const juce::String&) { return false; }
    static bool isVCRedistInstalled() { return true; }
    static juce::String getVCRedistVersion();
    static bool isDWMCompositionEnabled();

    static bool isWindows7OrLater() { return true; }
    static bool isWindows8OrLater() { return true; }
    static bool isWindows81OrLater() { return true; }
    static bool isWindows10OrLater() { return true; }
    static bool isWindows10_1703OrLater() { return true; }
    static bool isWindows10_1809OrLater() { return true; }
    static bool isWindows11OrLater() { return true; }

    static juce::String getVCRedistDownloadUrl();
    static juce::String getWindowsUpdateUrl();
};
