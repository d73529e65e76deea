/*
 * Turns crash and session data into files under the configuration directory and reads the last
 * crash record back. The setters hold the current audio and MIDI state, which goes into bug
 * reports, while lastCrash comes solely from last_crash.xml and is refreshed by loadCrashLog. A
 * crash record is written twice, as XML for the program to reload and as text for a person to
 * read. File access with size caps goes through FileStore, and the log files share the folder that
 * getLogsDirectory creates on demand.
 */
#include "CrashReporter.h"

#include "common/CheckedNumbers.h"
#include "common/FileStore.h"
#include "SafeModeManager.h"
#include "SystemCompatibility.h"

#include <filesystem>
#include <limits>
#include <stdlib.h>

namespace {

// Upper limit for values read as 64-bit and then narrowed to int.
constexpr juce::int64 maxInt = std::numeric_limits<int>::max();

// The last argument turns the 24-hour clock off, so times carry am or pm.
juce::String readableTime(juce::Time time) { return time.toString(true, true, true, false); }

// The crash-report files use CR LF whatever the platform.
juce::String crlfText(const juce::StringArray& lines) { return lines.joinIntoString("\r\n"); }

// Counterpart of crashRecordFrom: element and attribute names must stay the same in both, or a
// field is silently lost on reload.
std::unique_ptr<juce::XmlElement> crashRecordXml(const CrashReporter::CrashInfo& info)
{
    auto xml = std::make_unique<juce::XmlElement>("CrashReport");
    xml->setAttribute("timestamp", info.timestamp.toISO8601(true));
    xml->setAttribute("exceptionType", info.exceptionType);
    xml->setAttribute("exceptionMessage", info.exceptionMessage);
    xml->setAttribute("corvantheVersion", info.corvantheVersion);
    xml->setAttribute("windowsVersion", info.windowsVersion);

    auto* audio = xml->createNewChildElement("AudioState");
    audio->setAttribute("device", info.audioDevice);
    audio->setAttribute("api", info.audioAPI);
    audio->setAttribute("bufferSize", info.bufferSize);
    audio->setAttribute("sampleRate", info.sampleRate);

    auto* midi = xml->createNewChildElement("MidiState");
    for (const auto& name : info.midiDevices)
        midi->createNewChildElement("Device")->setAttribute("name", name);

    auto* system = xml->createNewChildElement("SystemState");
    // Stored as text because XmlElement has no 64-bit integer attribute, and an int would overflow
    // from 2 GB up.
    system->setAttribute("memoryUsage", juce::String(info.memoryUsage));
    system->setAttribute("cpuUsage", info.cpuUsage);

    xml->createNewChildElement("StackTrace")->addTextElement(info.stackTrace);
    return xml;
}

// Tolerates an incomplete record: a missing section leaves its fields at the CrashInfo defaults,
// such as a buffer size of 0 or an empty device list. Numbers are read with explicit limits, since
// the file may have been edited or damaged.
CrashReporter::CrashInfo crashRecordFrom(const juce::XmlElement& xml)
{
    using namespace CheckedNumbers;
    CrashReporter::CrashInfo info;
    info.timestamp = juce::Time::fromISO8601(xml.getStringAttribute("timestamp"));
    info.exceptionType = xml.getStringAttribute("exceptionType");
    info.exceptionMessage = xml.getStringAttribute("exceptionMessage");
    info.corvantheVersion = xml.getStringAttribute("corvantheVersion");
    info.windowsVersion = xml.getStringAttribute("windowsVersion");
    if (const auto* audio = xml.getChildByName("AudioState")) {
        info.audioDevice = audio->getStringAttribute("device");
        info.audioAPI = audio->getStringAttribute("api");
        info.bufferSize = static_cast<int>(readInt64Attribute(*audio, "bufferSize", 0, maxInt, 0));
        info.sampleRate = readRealAttribute(*audio, "sampleRate", 0.0, 1.0e6, 0.0);
    }
    if (const auto* midi = xml.getChildByName("MidiState"))
        for (const auto* device : midi->getChildIterator())
            info.midiDevices.add(device->getStringAttribute("name"));
    if (const auto* system = xml.getChildByName("SystemState")) {
        // The limit is the signed 64-bit maximum, so the value is never negative when it becomes
        // unsigned.
        info.memoryUsage = static_cast<juce::uint64>(
            readInt64Attribute(*system, "memoryUsage", 0, std::numeric_limits<juce::int64>::max(), 0));
        info.cpuUsage = static_cast<int>(readInt64Attribute(*system, "cpuUsage", 0, maxInt, 0));
    }
    if (const auto* trace = xml.getChildByName("StackTrace"))
        info.stackTrace = trace->getAllSubText();
    return info;
}

juce::String crashLogText(const CrashReporter::CrashInfo& info)
{
    juce::StringArray lines { "=== CORVANTHE CRASH REPORT ===",
                              "",
                              "Time: " + readableTime(info.timestamp),
                              "Version: " + info.corvantheVersion,
                              "Windows: " + info.windowsVersion,
                              "",
                              "Exception: " + info.exceptionType,
                              "Message: " + info.exceptionMessage,
                              "",
                              "Audio Device: " + info.audioDevice + " (" + info.audioAPI + ")",
                              "Buffer Size: " + juce::String(info.bufferSize),
                              "Sample Rate: " + juce::String(info.sampleRate),
                              "",
                              "Active MIDI Devices:" };
    for (const auto& name : info.midiDevices)
        lines.add("  - " + name);
    // Whole megabytes, rounded down: 1572864 bytes print as 1 MB.
    lines.addArray({ "", "Memory Usage: " + juce::String(info.memoryUsage / 1048576) + " MB", "", "Stack Trace:",
                     info.stackTrace });
    return crlfText(lines);
}

juce::File emergencyStateFile() { return SafeModeManager::getConfigDirectory().getChildFile("emergency_state.xml"); }

// A folder of our own in the shared temporary folder: a fresh name, mode 0700,
// so nobody else can have made it, look into it or swap it for a link.
juce::File makePrivateFolder(const juce::String& prefix)
{
    // mkdtemp overwrites the six X characters in place, so the path has to be a writable
    // std::string rather than a juce::String.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // A null File tells the caller that no folder was made.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}

} // namespace

CrashReporter& CrashReporter::getInstance()
{
    static CrashReporter instance;
    return instance;
}

CrashReporter::CrashReporter() { loadCrashLog(); }

// A missing or unreadable file, or one with another root element, resets lastCrash to an empty
// record, so data from an earlier load does not linger.
void CrashReporter::loadCrashLog()
{
    FileStore::ReadStatus status;
    const auto xml = FileStore::readXml(getCrashLogFile(), FileStore::settingsCap, status);
    lastCrash = xml != nullptr && xml->hasTagName("CrashReport") ? crashRecordFrom(*xml) : CrashInfo();
    // The exception type decides whether there is a report: a record with an empty type counts as
    // none, even if its other fields are filled.
    unreadCrashReport = lastCrash.exceptionType.isNotEmpty();
}

void CrashReporter::setAudioState(const juce::String& device, const juce::String& api, int newBufferSize,
                                  double newSampleRate)
{
    audioDevice = device;
    audioAPI = api;
    bufferSize = newBufferSize;
    sampleRate = newSampleRate;
}

// lastCrash stays in memory, so getLastCrashInfo still returns the record until the next
// loadCrashLog.
void CrashReporter::markCrashReportRead()
{
    unreadCrashReport = false;
    getCrashLogFile().deleteFile();
}

// Leaves lastCrash and the unread flag alone; they follow the new file once loadCrashLog runs. The
// XML has one fixed name and holds the latest crash, while the text logs pile up under names exact
// to the second.
void CrashReporter::writeCrashLog(const CrashInfo& info)
{
    FileStore::writeXml(getCrashLogFile(), *crashRecordXml(info));
    const auto name = "crash_" + info.timestamp.formatted("%Y%m%d_%H%M%S") + ".txt";
    FileStore::writeText(getLogsDirectory().getChildFile(name), crashLogText(info));
}

// The marker holds just the time it was saved.
void CrashReporter::saveEmergencyState()
{
    juce::XmlElement xml("EmergencyState");
    xml.setAttribute("timestamp", juce::Time::getCurrentTime().toISO8601(true));
    FileStore::writeXml(emergencyStateFile(), xml);
}

bool CrashReporter::restoreEmergencyState()
{
    FileStore::ReadStatus status;
    return FileStore::readXml(emergencyStateFile(), FileStore::settingsCap, status) != nullptr;
}

// Looks at existence alone: a marker that does not parse counts here, although
// restoreEmergencyState returns false for it.
bool CrashReporter::hasEmergencyState() { return emergencyStateFile().existsAsFile(); }

void CrashReporter::clearEmergencyState() { emergencyStateFile().deleteFile(); }

// Uses the state given through the setters, not the last crash record. Returns the written file,
// or a null File when writing failed.
juce::File CrashReporter::createBugReport(const juce::String& description)
{
    const auto now = juce::Time::getCurrentTime();
    juce::StringArray lines { "=== CORVANTHE BUG REPORT ===",
                              "",
                              "Generated: " + readableTime(now),
                              "Version: " + corvantheVersion,
                              "",
                              "=== USER DESCRIPTION ===" };
    // Split into lines so that the user's own line breaks also come out as CR LF.
    lines.addLines(description);
    lines.addArray({ "", "=== SYSTEM INFO ===" });
    // The final newline is cut first, as addLines would turn it into an extra blank line.
    lines.addLines(getSystemInfoString().upToLastOccurrenceOf("\n", false, false));
    lines.addArray({ "", "=== AUDIO STATE ===", "Device: " + audioDevice, "API: " + audioAPI,
                     "Buffer: " + juce::String(bufferSize), "Sample Rate: " + juce::String(sampleRate), "",
                     "=== MIDI DEVICES ===" });
    for (const auto& name : midiDevices)
        lines.add("- " + name);

    const auto folder = getLogsDirectory().getChildFile("bug_reports");
    folder.createDirectory();
    const auto report = folder.getChildFile("bug_report_" + now.formatted("%Y%m%d_%H%M%S") + ".txt");
    return FileStore::writeText(report, crlfText(lines) + "\r\n").wasOk() ? report : juce::File();
}

// The new folder is returned even when no file qualified, and nothing here deletes it later, so
// that falls to the caller.
juce::File CrashReporter::exportRecentLogs(int days)
{
    const auto folder = makePrivateFolder("corvanthe_logs_export");
    if (folder == juce::File())
        return {};
    // With days = 7, a file changed exactly seven days ago is left out, because the test below
    // skips times equal to the limit.
    const auto limit = juce::Time::getCurrentTime() - juce::RelativeTime::days(days);
    std::error_code error;
    const std::filesystem::directory_iterator end;
    // The error_code forms do not throw: a logs folder that cannot be listed ends the loop, and
    // whatever was copied so far is kept.
    for (std::filesystem::directory_iterator entry(getLogsDirectory().getFullPathName().toStdString(), error);
         !error && entry != end; entry.increment(error)) {
        // symlink_status looks at the entry itself: a link is skipped, never followed.
        std::error_code statusError;
        // A failed status query yields a type that is not a regular file, so the entry is skipped
        // as well.
        if (!std::filesystem::is_regular_file(entry->symlink_status(statusError)))
            continue;
        const juce::File source(juce::String(entry->path().string()));
        if (source.getLastModificationTime() <= limit)
            continue;
        // One file that fails to read is left out without stopping the export of the others.
        const auto content = FileStore::read(source, FileStore::documentCap);
        if (content.ok())
            FileStore::write(folder.getChildFile(source.getFileName()), content.data.getData(), content.data.getSize());
    }
    return folder;
}

// Each line ends in a newline, the last included; createBugReport relies on that when it cuts the
// final one.
juce::String CrashReporter::getSystemInfoString()
{
    const auto info = SystemCompatibility::getSystemInfo();
    return "Windows: " + info.windowsVersion + " (Build " + info.windowsBuild + ")\n"
           + "Architecture: " + (info.is64Bit ? "64-bit" : "32-bit") + "\n"
           + "RAM: " + juce::String(info.totalMemoryBytes / 1048576) + " MB\n"
           + "CPUs: " + juce::String(info.cpuCount) + "\n"
           + "VC++ Runtime: " + info.vcRedistVersion + "\n";
}

juce::File CrashReporter::getLogsDirectory()
{
    // Created on request, so callers can write at once; even constructing the reporter makes the
    // folder, through loadCrashLog.
    const auto folder = SafeModeManager::getConfigDirectory().getChildFile("logs");
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File CrashReporter::getCrashLogFile() { return getLogsDirectory().getChildFile("last_crash.xml"); }
