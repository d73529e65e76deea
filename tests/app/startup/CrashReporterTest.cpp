/*
 * These tests check how crash records, readable logs, bug reports, the emergency marker and
 * exported logs are stored on disk and read back. Files are written and read below the fixture's
 * configuration folder, mostly in its logs subfolder. A CrashReporter loads last_crash.xml when it
 * is constructed, so a test puts the file in place first, and a second reporter stands for the
 * next start of the program. The application state in a bug report comes from the setters, which
 * are called before the report is made.
 */
#include "StartupFixture.h"

#include "startup/CrashReporter.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

using CrashInfo = CrashReporter::CrashInfo;

// A record written by hand, the way the crash reporter writes it.
const char* const ownRecord = R"(<?xml version="1.0" encoding="UTF-8"?>
<CrashReport timestamp="2026-12-15T20:36:50.709Z" exceptionType="SIGSEGV" exceptionMessage="Signal 11 at 0x0"
             corvantheVersion="2.0.0" windowsVersion="Non-Windows">
  <AudioState device="Default" api="JUCE Audio" bufferSize="256" sampleRate="48000.0"/>
  <MidiState>
    <Device name="Keys"/>
    <Port name="Pedals"/>
  </MidiState>
  <SystemState memoryUsage="1572864 bytes" cpuUsage="12"/>
  <StackTrace>#0 0x401000
#1 0x402000</StackTrace>
</CrashReport>
)";

// The values are picked to be hard to store: a time with milliseconds, a message with characters
// that XML must escape, a stack trace of two lines and two devices whose order counts.
CrashInfo sampleRecord()
{
    CrashInfo info;
    info.timestamp = juce::Time::fromISO8601("2026-12-15T20:36:50.709Z");
    info.exceptionType = "SIGABRT";
    info.exceptionMessage = "abort <called> & \"quoted\"";
    info.stackTrace = "#0 main\n#1 start";
    info.audioDevice = "Default";
    info.audioAPI = "JUCE Audio";
    info.bufferSize = 256;
    info.sampleRate = 44100.0;
    info.midiDevices = { "Keys", "Pedals" };
    // One and a half times 1048576, so the readable log shows whether the megabytes are rounded
    // down.
    info.memoryUsage = 1572864;
    info.cpuUsage = 37;
    info.windowsVersion = "Non-Windows";
    info.corvantheVersion = "2.0.0";
    return info;
}

// Compares one field at a time so that a failure names the field. The sample rates are compared
// exactly, which works because 44100 and 48000 are whole numbers that a double holds without loss.
void expectSameRecord(const CrashInfo& a, const CrashInfo& b)
{
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(a.exceptionType, b.exceptionType);
    EXPECT_EQ(a.exceptionMessage, b.exceptionMessage);
    EXPECT_EQ(a.stackTrace, b.stackTrace);
    EXPECT_EQ(a.audioDevice, b.audioDevice);
    EXPECT_EQ(a.audioAPI, b.audioAPI);
    EXPECT_EQ(a.bufferSize, b.bufferSize);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.midiDevices, b.midiDevices);
    EXPECT_EQ(a.memoryUsage, b.memoryUsage);
    EXPECT_EQ(a.cpuUsage, b.cpuUsage);
    EXPECT_EQ(a.windowsVersion, b.windowsVersion);
    EXPECT_EQ(a.corvantheVersion, b.corvantheVersion);
}

class CrashReporterTest : public StartupFixture {
protected:
    // With no name this gives the folder path with a slash at its end.
    std::string logsPath(const std::string& name = "") const { return configPath("logs/" + name); }
};

TEST_F(CrashReporterTest, OurOwnRecordIsReadAtStartFieldByField)
{
    // The file has to exist before the reporter is constructed, because that is when it is read.
    writeConfig("logs/last_crash.xml", ownRecord);
    CrashReporter reporter;
    ASSERT_TRUE(reporter.hasUnreadCrashReport());

    CrashInfo expected;
    expected.timestamp = juce::Time::fromISO8601("2026-12-15T20:36:50.709Z");
    expected.exceptionType = "SIGSEGV";
    expected.exceptionMessage = "Signal 11 at 0x0";
    expected.corvantheVersion = "2.0.0";
    expected.windowsVersion = "Non-Windows";
    expected.audioDevice = "Default";
    expected.audioAPI = "JUCE Audio";
    expected.bufferSize = 256;
    expected.sampleRate = 48000.0;
    // One name comes from a Device element and the other from a Port element: children of
    // MidiState count whatever their tag, in file order.
    expected.midiDevices = { "Keys", "Pedals" };
    // The record says "1572864 bytes"; the leading number is taken and the unit after it ignored.
    expected.memoryUsage = 1572864;
    expected.cpuUsage = 12;
    expected.stackTrace = "#0 0x401000\n#1 0x402000";
    expectSameRecord(reporter.getLastCrashInfo(), expected);
}

TEST_F(CrashReporterTest, FilesThatAreNotOurRecordGiveNoRecord)
{
    // The last case is a valid record followed by 10 * 1048576 spaces. Blanks after the root are
    // legal XML, so it is the size that gets it refused.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        { "another root", R"(<Other exceptionType="SIGSEGV"/>)" },
        { "not xml", "exceptionType=SIGSEGV" },
        { "10 MB", std::string(ownRecord) + std::string(10 << 20, ' ') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig("logs/last_crash.xml", c.contents);
        CrashReporter reporter;
        EXPECT_FALSE(reporter.hasUnreadCrashReport());
        // A refused file must leave the fields at their defaults, not half filled.
        expectSameRecord(reporter.getLastCrashInfo(), CrashInfo {});
    }
}

TEST_F(CrashReporterTest, NumbersInTheRecordAreCheckedBeforeUse)
{
    // Values out of range are bounded, not wrapped. Negative numbers become 0, too large integers
    // stop at the largest int or the largest signed 64-bit value, and a sample rate that is not a
    // finite number, such as 1e400 or nan, becomes 0.
    const struct {
        const char* name;
        const char* audio;
        const char* system;
        int bufferSize;
        double sampleRate;
        juce::uint64 memory;
        int cpu;
    } cases[] = {
        { "missing", "", "", 0, 0.0, 0, 0 },
        { "negative", R"(bufferSize="-3" sampleRate="-1")", R"(memoryUsage="-5" cpuUsage="-7")", 0, 0.0, 0, 0 },
        { "huge", R"(bufferSize="99999999999" sampleRate="1e400")", R"(memoryUsage="999999999999999999999999")",
          2147483647, 0.0, 9223372036854775807ull, 0 },
        { "not numbers", R"(bufferSize="many" sampleRate="nan")", R"(memoryUsage="lots" cpuUsage="x")", 0, 0.0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attributes of a case are pasted into otherwise complete elements, so the "missing"
        // case still has both AudioState and SystemState.
        writeConfig("logs/last_crash.xml", std::string("<CrashReport exceptionType=\"SIGSEGV\"><AudioState ") + c.audio
                                               + "/><SystemState " + c.system + "/></CrashReport>");
        // The record is copied, because the temporary reporter is gone at the end of this
        // statement.
        const auto info = CrashReporter().getLastCrashInfo();
        EXPECT_EQ(info.bufferSize, c.bufferSize);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        EXPECT_EQ(info.memoryUsage, c.memory);
        EXPECT_EQ(info.cpuUsage, c.cpu);
    }
}

TEST_F(CrashReporterTest, ARecordWithoutExceptionIsReadButNotUnread)
{
    // There is no exceptionType here. The rest of the record is still loaded, but it does not
    // count as a crash the user has yet to see.
    writeConfig("logs/last_crash.xml", R"(<CrashReport corvantheVersion="2.0.0"><MidiState><X name="a"/></MidiState></CrashReport>)");
    CrashReporter reporter;
    EXPECT_FALSE(reporter.hasUnreadCrashReport());
    EXPECT_EQ(reporter.getLastCrashInfo().corvantheVersion, "2.0.0");
    EXPECT_EQ(reporter.getLastCrashInfo().midiDevices, juce::StringArray { "a" });
}

TEST_F(CrashReporterTest, AWrittenRecordComesBackAtTheNextStartWithItsReadableLog)
{
    const auto info = sampleRecord();
    // The writing reporter is a temporary, so what the next one knows can only come from the disk.
    CrashReporter().writeCrashLog(info);

    CrashReporter next;
    EXPECT_TRUE(next.hasUnreadCrashReport());
    expectSameRecord(next.getLastCrashInfo(), info);

    // The file name is the record's time in local time, down to the second. It is computed here
    // because the result depends on the time zone of the machine.
    const auto log = logsPath("crash_" + info.timestamp.formatted("%Y%m%d_%H%M%S").toStdString() + ".txt");
    // Lines end with CR LF, except inside the stack trace, which is copied with its own line feed.
    // 1572864 bytes are shown as 1 MB, since the fraction is cut off, and the sample rate has no
    // decimals.
    const std::string expected = "=== CORVANTHE CRASH REPORT ===\r\n\r\n"
                                 "Time: " + info.timestamp.toString(true, true, true, false).toStdString() + "\r\n"
                                 "Version: 2.0.0\r\n"
                                 "Windows: Non-Windows\r\n\r\n"
                                 "Exception: SIGABRT\r\n"
                                 "Message: abort <called> & \"quoted\"\r\n\r\n"
                                 "Audio Device: Default (JUCE Audio)\r\n"
                                 "Buffer Size: 256\r\n"
                                 "Sample Rate: 44100\r\n\r\n"
                                 "Active MIDI Devices:\r\n"
                                 "  - Keys\r\n"
                                 "  - Pedals\r\n\r\n"
                                 "Memory Usage: 1 MB\r\n\r\n"
                                 "Stack Trace:\r\n"
                                 "#0 main\n#1 start";
    EXPECT_EQ(readFile(log), expected);

    // Marking the report as read deletes last_crash.xml, so a later start finds nothing to show
    // either.
    next.markCrashReportRead();
    EXPECT_FALSE(next.hasUnreadCrashReport());
    EXPECT_FALSE(exists(logsPath("last_crash.xml")));
    EXPECT_FALSE(CrashReporter().hasUnreadCrashReport());
}

TEST_F(CrashReporterTest, ABugReportHoldsTheStateTheApplicationGave)
{
    CrashReporter reporter;
    reporter.setCorvantheVersion("2.0.0");
    reporter.setAudioState("Default", "JUCE Audio", 256, 48000.0);
    reporter.setMidiState({ "Keys" });
    // The description has a bare line feed, which must come out as CR LF like the rest of the
    // report.
    const auto report = reporter.createBugReport("It hums.\nThen stops.");
    ASSERT_TRUE(report.existsAsFile());
    EXPECT_EQ(report.getParentDirectory().getFullPathName().toStdString(), logsPath("bug_reports"));

    const auto text = report.loadFileAsString();
    // With the CR LF pairs removed, a CR or LF that is left over must have stood alone.
    EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n")) << "every line ends with CR LF";
    // The text is cut where values differ from run to run: after "Generated: " comes the time, and
    // after "RAM: " the memory size.
    const juce::String expectedParts[] = {
        "=== CORVANTHE BUG REPORT ===\r\n\r\nGenerated: ",
        "\r\nVersion: 2.0.0\r\n\r\n=== USER DESCRIPTION ===\r\nIt hums.\r\nThen stops.\r\n\r\n=== SYSTEM INFO ===\r\n"
        "Windows: Non-Windows (Build )\r\nArchitecture: 64-bit\r\nRAM: ",
        "\r\nVC++ Runtime: \r\n\r\n=== AUDIO STATE ===\r\nDevice: Default\r\nAPI: JUCE Audio\r\nBuffer: 256\r\nSample Rate: 48000\r\n\r\n"
        "=== MIDI DEVICES ===\r\n- Keys\r\n",
    };
    // Each part is looked for from the end of the one before it, so the order is checked too,
    // while the text between two parts may be anything.
    int from = 0;
    for (const auto& part : expectedParts) {
        const int at = text.indexOf(from, part);
        // An ASSERT, because a part that is not found gives -1 and would put the next search in
        // the wrong place.
        ASSERT_GE(at, 0) << part;
        from = at + part.length();
    }
    // The last part must end exactly where the report ends, so nothing may follow the device list.
    EXPECT_EQ(from, text.length());
}

TEST_F(CrashReporterTest, TheSystemInfoTextHasItsFiveLines)
{
    // The final line feed is taken off first, since fromLines would turn it into a sixth, empty
    // line.
    const auto lines = juce::StringArray::fromLines(CrashReporter::getSystemInfoString().upToLastOccurrenceOf("\n", false, false));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Windows: Non-Windows (Build )");
    EXPECT_EQ(lines[1], "Architecture: 64-bit");
    // The amount of memory depends on the machine, so only the text around it is checked.
    EXPECT_TRUE(lines[2].startsWith("RAM: ") && lines[2].endsWith(" MB"));
    EXPECT_EQ(lines[3], "CPUs: " + juce::String(juce::SystemStats::getNumCpus()));
    EXPECT_EQ(lines[4], "VC++ Runtime: ");
}

TEST_F(CrashReporterTest, TheEmergencyMarkerIsWrittenReadAndCleared)
{
    CrashReporter reporter;
    EXPECT_FALSE(reporter.hasEmergencyState());
    reporter.saveEmergencyState();
    EXPECT_TRUE(reporter.hasEmergencyState());
    EXPECT_TRUE(reporter.restoreEmergencyState());
    EXPECT_NE(readFile(configPath("emergency_state.xml")).find("<EmergencyState timestamp=\""), std::string::npos);
    // Having a marker and being able to restore it are different things: a file that does not
    // parse still counts as present, but restoring it fails.
    writeConfig("emergency_state.xml", "not xml");
    EXPECT_TRUE(reporter.hasEmergencyState());
    EXPECT_FALSE(reporter.restoreEmergencyState());
    reporter.clearEmergencyState();
    EXPECT_FALSE(reporter.hasEmergencyState());
}

TEST_F(CrashReporterTest, RecentLogsGoToAFreshFolderOnlyThisUserCanEnter)
{
    TempDir temporary;
    const auto savedTmp = juce::SystemStats::getEnvironmentVariable("TMPDIR", {});
    // The export folder is created below TMPDIR, so pointing it at a private folder lets the test
    // see everything made there.
    setenv("TMPDIR", temporary.path().c_str(), 1);
    // A folder planted under the old fixed name is never used.
    temporary.write("corvanthe_logs_export/planted.txt", "theirs");

    const auto recent = writeConfig("logs/crash_recent.txt", "recent");
    const auto old = writeConfig("logs/crash_old.txt", "old");
    // Ten days old, which is outside the seven days asked for below.
    juce::File(old).setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::days(10));
    writeConfig("logs/bug_reports/bug_report_x.txt", "report");
    const auto secret = home.tree().write("secret.txt", "secret");
    // The link lies in the logs folder and its target is new, so its age would not exclude it. It
    // must be left out because it leads to a file outside the logs.
    std::filesystem::create_symlink(secret, logsPath("linked.txt"));

    CrashReporter reporter;
    const auto first = reporter.exportRecentLogs(7);
    const auto second = reporter.exportRecentLogs(7);
    // Put back before the first ASSERT, which would leave the function on failure and hand the
    // changed variable to later tests.
    if (savedTmp.isEmpty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTmp.toRawUTF8(), 1);

    ASSERT_TRUE(first.isDirectory());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.getParentDirectory().getFullPathName().toStdString(), temporary.path());
    struct stat info {};
    // lstat describes the entry itself, so a symbolic link in place of the folder would show up as
    // a link and fail the next check.
    ASSERT_EQ(lstat(first.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask keeps the permission bits, and 0700 means that the owner alone may list, enter or
    // change the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());

    juce::StringArray copied;
    // Folders are listed as well, so a copied bug_reports subfolder would fail the comparison.
    for (const auto& f : first.findChildFiles(juce::File::findFilesAndDirectories, false))
        copied.add(f.getFileName());
    EXPECT_EQ(copied, juce::StringArray { "crash_recent.txt" });
    EXPECT_EQ(first.getChildFile("crash_recent.txt").loadFileAsString(), "recent");
    EXPECT_EQ(readFile(temporary.file("corvanthe_logs_export/planted.txt")), "theirs");
}

} // namespace
