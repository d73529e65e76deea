/*
 * Samples the machine through JUCE, /proc/meminfo and statvfs, and turns the sample into a table
 * of requirements, each with a verdict and a text. getSystemInfo starts from the struct's defaults
 * and lets the detect steps fill in what they can, so a failed reading shows as a low or
 * substitute value, not as an error. buildRequirements formats and judges what it is handed, while
 * checkAllRequirements supplies it with live readings. No sample is kept between calls, so
 * repeated queries repeat the sampling.
 */
#include "SystemCompatibility.h"

#include "common/CheckedNumbers.h"
#include "common/FileStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/statvfs.h>

namespace {

// Build settings: a Windows build's repair pages, never shown here.
constexpr const char* vcRedistDownloadUrl = "https://learn.microsoft.com/cpp/windows/latest-supported-vc-redist";
constexpr const char* windowsUpdateUrl = "https://www.microsoft.com/software-download";

// Rounds down: one byte short of 200 MiB counts as 199 and fails a test for 200.
juce::uint64 mebibytes(juce::uint64 bytes) { return bytes >> 20; }

// MemAvailable counts what can be had without swapping (page cache
// included); 0 when the kernel does not say.
juce::uint64 availableMemoryFromKernel()
{
    const auto meminfo = FileStore::read(juce::File("/proc/meminfo"), FileStore::settingsCap);
    if (!meminfo.ok())
        return 0;
    for (const auto& line : juce::StringArray::fromLines(meminfo.text()))
        if (line.startsWith("MemAvailable:")) {
            // The kernel gives this figure in units of 1024 bytes, so 2000000 kB becomes
            // 2048000000 bytes. The bound passed here is the largest figure that, shifted back to
            // bytes, stays within the signed 64-bit maximum.
            const auto kib = CheckedNumbers::readInteger(line.fromFirstOccurrenceOf(":", false, false), 0,
                                                            std::numeric_limits<juce::int64>::max() >> 10, 0);
            return static_cast<juce::uint64>(kib) << 10;
        }
    return 0;
}

juce::uint64 freeBytesOnVolume(const juce::File& folder)
{
    struct statvfs volume {};
    // On failure the volume counts as full, so the disk requirement is reported as unmet.
    if (::statvfs(folder.getFullPathName().toRawUTF8(), &volume) != 0)
        return 0;
    // f_bavail leaves out the blocks reserved for root and is counted in f_frsize units, not
    // f_bsize. Both are widened first so that the product is 64-bit: 51200 blocks of 4096 bytes
    // give 209715200, exactly 200 MiB.
    return static_cast<juce::uint64>(volume.f_bavail) * static_cast<juce::uint64>(volume.f_frsize);
}

// Fills one row of the table. The download link is not a parameter and stays empty unless the
// caller sets it afterwards.
SystemCompatibility::Requirement requirement(const char* name, const char* description, bool critical, bool met,
                                             juce::String detail, const char* fix = "")
{
    SystemCompatibility::Requirement r;
    r.name = name;
    r.description = description;
    r.critical = critical;
    r.met = met;
    r.detail = std::move(detail);
    r.fix = fix;
    return r;
}

} // namespace

SystemCompatibility::SystemInfo SystemCompatibility::getSystemInfo()
{
    SystemInfo info;
    detectWindowsVersion(info);
    detectHardware(info);
    detectVCRedist(info);
    detectDisplayInfo(info);
    return info;
}

void SystemCompatibility::detectWindowsVersion(SystemInfo& info) { info.windowsVersion = "Non-Windows"; }

void SystemCompatibility::detectHardware(SystemInfo& info)
{
    info.cpuCount = juce::SystemStats::getNumCpus();
    // A negative answer would become a huge unsigned size; JUCE gives 0 on failure.
    const auto totalMiB = juce::jmax(0, juce::SystemStats::getMemorySizeInMegabytes());
    info.totalMemoryBytes = static_cast<juce::uint64>(totalMiB) << 20;
    const auto available = availableMemoryFromKernel();
    // Zero means unknown here, so the total stands in and the memory text does not claim that
    // nothing is available.
    info.availableMemoryBytes = available > 0 ? available : info.totalMemoryBytes;
    // Tests the pointer size of this program, not the processor: a 32-bit build on a 64-bit
    // machine gives false, and that requirement is critical.
    info.is64Bit = sizeof(void*) == 8;
    info.freeDiskBytes = freeBytesOnVolume(juce::File::getSpecialLocation(juce::File::currentApplicationFile)
                                               .getParentDirectory());
    info.totalDiskBytes = info.freeDiskBytes;
}

void SystemCompatibility::detectVCRedist(SystemInfo&) {}

void SystemCompatibility::detectDisplayInfo(SystemInfo& info)
{
    // Without a primary display the size stays 0x0 and the display requirement is unmet. totalArea
    // is in logical pixels: a 2560x1440 screen at scale 2 gives 1280x720, which just passes.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
        info.displayWidth = display->totalArea.getWidth();
        info.displayHeight = display->totalArea.getHeight();
        info.displayScale = static_cast<float>(display->scale);
    }
}

juce::Array<SystemCompatibility::Requirement> SystemCompatibility::checkAllRequirements()
{
    // Both limits are in MiB and are also spelled out in the texts of buildRequirements, so a
    // change here must be made there too.
    return buildRequirements(getSystemInfo(), hasEnoughRAM(2048), hasEnoughDiskSpace(200));
}

// The memory and disk verdicts come from the caller and are not checked against the sample; the
// flags alone choose between the two wordings of those rows.
juce::Array<SystemCompatibility::Requirement> SystemCompatibility::buildRequirements(const SystemInfo& sample,
                                                                                     bool ramOk, bool diskOk)
{
    const auto totalMiB = juce::String(mebibytes(sample.totalMemoryBytes));
    const auto freeMiB = mebibytes(sample.freeDiskBytes);
    const auto missing = getMissingDLLs();
    // Both sides must reach their minimum, so a portrait 1080x1920 screen fails on its width.
    const bool displayOk = sample.displayWidth >= 1280 && sample.displayHeight >= 720;

    juce::Array<Requirement> list;
    list.add(requirement("Windows Version", "Windows 7 SP1 or later required", true, isWindows7OrLater(),
                         sample.windowsVersion + " (Build " + sample.windowsBuild + ")"));
    list.add(requirement("Visual C++ Runtime", "Microsoft Visual C++ 2015-2022 Redistributable", true,
                         isVCRedistInstalled(), "Installed (" + sample.vcRedistVersion + ")"));
    list.add(requirement("System Memory", "Minimum 2 GB RAM required (4 GB recommended)", false, ramOk,
                         ramOk ? totalMiB + " MB total (" + juce::String(mebibytes(sample.availableMemoryBytes))
                                     + " MB available)"
                               : totalMiB + " MB total RAM (need 2048 MB minimum)",
                         "Close other applications to free memory, or upgrade RAM."));
    // The division is done as a double to keep the fraction: 1536 MiB reads as 1.5 GB, 200 MiB as
    // 0.2 GB.
    list.add(requirement("Disk Space", "Minimum 200 MB free disk space", false, diskOk,
                         diskOk ? juce::String(static_cast<double>(freeMiB) / 1024.0, 1) + " GB available"
                                : juce::String(freeMiB) + " MB available (need 200 MB minimum)",
                         "Free up disk space by removing unused files."));
    list.add(requirement("System Architecture", "64-bit Windows required", true, sample.is64Bit,
                         sample.is64Bit ? "64-bit Windows" : "32-bit Windows detected",
                         "Corvanthe requires 64-bit Windows."));
    // Held in a variable because this row also gets a download link, which must be set before add
    // copies the row into the list.
    auto libraries = requirement("System Libraries", "Required system DLLs", true, missing.isEmpty(),
                                 missing.isEmpty() ? juce::String("All required DLLs present")
                                                   : "Missing: " + missing.joinIntoString(", "),
                                 "Install Visual C++ Redistributable or repair Windows.");
    libraries.downloadUrl = getVCRedistDownloadUrl();
    list.add(libraries);
    list.add(requirement("Display Resolution", "Minimum 1280x720 recommended", false, displayOk,
                         juce::String(sample.displayWidth) + "x" + juce::String(sample.displayHeight),
                         "Some UI elements may not display correctly at low resolutions."));
    return list;
}

// Builds the whole table, then stops at the first unmet critical row. Too little memory, disk
// space or display area does not change the answer, as those rows are not critical.
bool SystemCompatibility::meetsMinimumRequirements()
{
    for (const auto& r : checkAllRequirements())
        if (r.critical && !r.met)
            return false;
    return true;
}

bool SystemCompatibility::hasEnoughRAM(juce::uint64 mebibyteCount) { return hasEnoughRAM(getSystemInfo(), mebibyteCount); }

bool SystemCompatibility::hasEnoughRAM(const SystemInfo& sample, juce::uint64 mebibyteCount)
{
    // Compares the total memory, not what is available, so other running programs do not affect
    // the result. Exactly the requested amount passes.
    return mebibytes(sample.totalMemoryBytes) >= mebibyteCount;
}

// Takes a full sample, display included, for a single figure; a caller that already holds a
// SystemInfo can use the overload below.
bool SystemCompatibility::hasEnoughDiskSpace(juce::uint64 mebibyteCount)
{
    return hasEnoughDiskSpace(getSystemInfo(), mebibyteCount);
}

bool SystemCompatibility::hasEnoughDiskSpace(const SystemInfo& sample, juce::uint64 mebibyteCount)
{
    return mebibytes(sample.freeDiskBytes) >= mebibyteCount;
}

// No detect step writes the runtime version or the composition flag, so this getter and the next
// return the struct's defaults.
juce::String SystemCompatibility::getVCRedistVersion() { return getSystemInfo().vcRedistVersion; }
bool SystemCompatibility::isDWMCompositionEnabled() { return getSystemInfo().dwmCompositionEnabled; }
juce::String SystemCompatibility::getVCRedistDownloadUrl() { return vcRedistDownloadUrl; }
juce::String SystemCompatibility::getWindowsUpdateUrl() { return windowsUpdateUrl; }
