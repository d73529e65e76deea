/*
 * Checks how measurements of a machine turn into the list of start-up requirements. Most tests
 * start from an invented healthy SystemInfo, change at most one aspect of it and pass it through
 * requirementsOf, so verdicts and texts can be compared exactly. The last test measures the real
 * machine instead, where only agreement with JUCE and plausible ranges can be expected.
 */
#include "startup/SystemCompatibility.h"

#include "common/FileStore.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace {

using Requirement = SystemCompatibility::Requirement;
using SystemInfo = SystemCompatibility::SystemInfo;

// The 64-bit type matters for the products below: 8192 * MiB is 8589934592, too large for a 32-bit
// integer.
constexpr juce::uint64 MiB = 1 << 20;

// Meets every requirement, so a test that spoils one value knows that any other failure is a side
// effect.
SystemInfo goodMachine()
{
    SystemInfo info;
    // The Windows fields come from the platform the test runs on, which is why the table below
    // expects "Non-Windows (Build )".
    SystemCompatibility::detectWindowsVersion(info);
    info.is64Bit = true;
    info.cpuCount = 4;
    info.totalMemoryBytes = 8192 * MiB;
    info.availableMemoryBytes = 5000 * MiB;
    // 102400 MiB is 100 GiB, shown as "100.0 GB available".
    info.freeDiskBytes = info.totalDiskBytes = 102400 * MiB;
    info.displayWidth = 1920;
    info.displayHeight = 1080;
    return info;
}

// The memory and disk verdicts are worked out here against minimums of 2048 MB and 200 MB and
// handed over as booleans; buildRequirements gets the sample as well, for the other entries and
// the detail texts.
juce::Array<Requirement> requirementsOf(const SystemInfo& sample)
{
    return SystemCompatibility::buildRequirements(sample, SystemCompatibility::hasEnoughRAM(sample, 2048),
                                                  SystemCompatibility::hasEnoughDiskSpace(sample, 200));
}

// Returns a reference into the list, so the caller must keep the list alive for as long as it uses
// the entry.
const Requirement& named(const juce::Array<Requirement>& list, const char* name)
{
    for (const auto& r : list)
        if (r.name == name)
            return r;
    // A misspelt or dropped name fails the test here instead of comparing against some default
    // entry.
    throw std::runtime_error(std::string("no requirement ") + name);
}

TEST(SystemCompatibility, TheSevenRequirementsComeInOrderWithTheirFixedTexts)
{
    const auto list = requirementsOf(goodMachine());
    const struct {
        const char* name;
        const char* description;
        bool critical;
        const char* detail;
        const char* fix;
    } expected[] = {
        { "Windows Version", "Windows 7 SP1 or later required", true, "Non-Windows (Build )", "" },
        { "Visual C++ Runtime", "Microsoft Visual C++ 2015-2022 Redistributable", true, "Installed ()", "" },
        { "System Memory", "Minimum 2 GB RAM required (4 GB recommended)", false, "8192 MB total (5000 MB available)",
          "Close other applications to free memory, or upgrade RAM." },
        { "Disk Space", "Minimum 200 MB free disk space", false, "100.0 GB available",
          "Free up disk space by removing unused files." },
        { "System Architecture", "64-bit Windows required", true, "64-bit Windows", "Corvanthe requires 64-bit Windows." },
        { "System Libraries", "Required system DLLs", true, "All required DLLs present",
          "Install Visual C++ Redistributable or repair Windows." },
        { "Display Resolution", "Minimum 1280x720 recommended", false, "1920x1080",
          "Some UI elements may not display correctly at low resolutions." },
    };
    // Has to stop the test on a mismatch, because the loop indexes expected by the list's size.
    ASSERT_EQ(list.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].description, expected[i].description);
        EXPECT_EQ(list[i].critical, expected[i].critical);
        EXPECT_TRUE(list[i].met);
        EXPECT_EQ(list[i].detail, expected[i].detail);
        // The advice is filled in even though the requirement is met, so its presence says nothing
        // about failure.
        EXPECT_EQ(list[i].fix, expected[i].fix);
        // Of the seven entries, only System Libraries carries a download address.
        EXPECT_EQ(list[i].downloadUrl.isNotEmpty(), list[i].name == "System Libraries");
    }
}

TEST(SystemCompatibility, EachMeasurementMeetsOrMissesItsMinimum)
{
    // Rows sit on a minimum or just below it. One byte under 2048 MiB is rounded down to "2047 MB"
    // and fails, and 200 MiB passes as 0.195 GB, shown as "0.2 GB". Width and height are missed
    // separately, so 1279x1024 fails on width alone. A reading of zero counts as unmet, not as
    // unknown.
    const struct {
        const char* name;
        std::function<void(SystemInfo&)> change;
        const char* requirement;
        bool met;
        const char* detail;
    } cases[] = {
        { "2048 MiB", [](SystemInfo& s) { s.totalMemoryBytes = s.availableMemoryBytes = 2048 * MiB; }, "System Memory",
          true, "2048 MB total (2048 MB available)" },
        { "2047 MiB", [](SystemInfo& s) { s.totalMemoryBytes = 2048 * MiB - 1; }, "System Memory", false,
          "2047 MB total RAM (need 2048 MB minimum)" },
        { "no memory reading", [](SystemInfo& s) { s.totalMemoryBytes = 0; }, "System Memory", false,
          "0 MB total RAM (need 2048 MB minimum)" },
        { "200 MiB free", [](SystemInfo& s) { s.freeDiskBytes = 200 * MiB; }, "Disk Space", true, "0.2 GB available" },
        { "199 MiB free", [](SystemInfo& s) { s.freeDiskBytes = 200 * MiB - 1; }, "Disk Space", false,
          "199 MB available (need 200 MB minimum)" },
        { "no disk reading", [](SystemInfo& s) { s.freeDiskBytes = 0; }, "Disk Space", false,
          "0 MB available (need 200 MB minimum)" },
        { "1280x720", [](SystemInfo& s) { s.displayWidth = 1280; s.displayHeight = 720; }, "Display Resolution", true,
          "1280x720" },
        { "1279x1024", [](SystemInfo& s) { s.displayWidth = 1279; s.displayHeight = 1024; }, "Display Resolution", false,
          "1279x1024" },
        { "1920x719", [](SystemInfo& s) { s.displayWidth = 1920; s.displayHeight = 719; }, "Display Resolution", false,
          "1920x719" },
        { "no display", [](SystemInfo& s) { s.displayWidth = s.displayHeight = 0; }, "Display Resolution", false, "0x0" },
        { "32-bit", [](SystemInfo& s) { s.is64Bit = false; }, "System Architecture", false, "32-bit Windows detected" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's change out of the next.
        auto sample = goodMachine();
        c.change(sample);
        const auto list = requirementsOf(sample);
        const auto& r = named(list, c.requirement);
        EXPECT_EQ(r.met, c.met);
        EXPECT_EQ(r.detail, c.detail);
        // The spoiled measurement must affect its own requirement and no other.
        for (const auto& other : list)
            EXPECT_TRUE(other.met || other.name == c.requirement) << other.name;
    }
}

// An entry whose check never fills in a verdict therefore counts as a critical failure and cannot
// pass unnoticed.
TEST(SystemCompatibility, ANewRequirementIsCriticalAndUnmet)
{
    const Requirement r;
    EXPECT_TRUE(r.critical);
    EXPECT_FALSE(r.met);
}

TEST(SystemCompatibility, TheRealMachineIsMeasuredFromItsOwnSources)
{
    const auto info = SystemCompatibility::getSystemInfo();
    std::cout << "This machine: " << info.cpuCount << " processors, " << (info.totalMemoryBytes >> 20) << " MiB ("
              << (info.availableMemoryBytes >> 20) << " MiB available), " << (info.freeDiskBytes >> 20)
              << " MiB free, display " << info.displayWidth << "x" << info.displayHeight << " at "
              << info.displayScale << ", " << (info.is64Bit ? "64" : "32") << "-bit" << std::endl;

    EXPECT_EQ(info.cpuCount, juce::SystemStats::getNumCpus());
    EXPECT_GE(info.cpuCount, 1);
    // Compared in whole MiB, because JUCE reports the memory size in megabytes while the field
    // holds bytes.
    EXPECT_EQ(info.totalMemoryBytes >> 20, static_cast<juce::uint64>(juce::SystemStats::getMemorySizeInMegabytes()));
    EXPECT_GT(info.availableMemoryBytes, 0u);
    // The spare MiB allows for a total rounded down to whole MiB beside an available figure that
    // is exact to the byte.
    EXPECT_LE(info.availableMemoryBytes, info.totalMemoryBytes + MiB);
    EXPECT_EQ(info.is64Bit, sizeof(void*) == 8);
    EXPECT_GT(info.freeDiskBytes, 0u);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Stops the test here, since the pointer is dereferenced just below.
    ASSERT_NE(display, nullptr) << "the tests run on a display";
    EXPECT_EQ(info.displayWidth, display->totalArea.getWidth());
    EXPECT_EQ(info.displayHeight, display->totalArea.getHeight());

    const auto list = SystemCompatibility::checkAllRequirements();
    ASSERT_EQ(list.size(), 7);
    // These are the four critical entries of the table above. Memory, disk and display vary with
    // the machine and are not critical, so they are not required to be met.
    for (const auto* fixed : { "Windows Version", "Visual C++ Runtime", "System Architecture", "System Libraries" })
        EXPECT_TRUE(named(list, fixed).met) << fixed;
    EXPECT_EQ(named(list, "Display Resolution").detail,
              juce::String(info.displayWidth) + "x" + juce::String(info.displayHeight));
    EXPECT_TRUE(SystemCompatibility::meetsMinimumRequirements());
}

} // namespace
