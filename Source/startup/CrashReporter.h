// Keeps what a crash report needs (version, audio state, MIDI devices), reads
// the record of the last crash when made, and writes the crash-report files:
// last_crash.xml with a readable crash log, the emergency-state marker, bug
// reports and an export of recent logs. No signal handler is installed: every
// writer here uses the heap and JUCE, which a signal handler must not.
// Message thread only.
#pragma once

#include <juce_core/juce_core.h>

class CrashReporter {
public:
    struct CrashInfo {
        juce::Time timestamp;
        juce::String exceptionType;
        juce::String exceptionMessage;
        juce::String stackTrace;
        juce::String audioDevice;
        juce::String audioAPI;
        int bufferSize = 0;
        double sampleRate = 0.0;
        juce::StringArray midiDevices;
        juce::uint64 memoryUsage = 0;  // bytes
        int cpuUsage = 0;
        juce::String windowsVersion;
        juce::String corvantheVersion;
    };

    // The process-wide reporter, made on first use.
    static CrashReporter& getInstance();

    // Reads last_crash.xml from the logs folder as it is now.
    CrashReporter();

    void initialize() {}
    void shutdown() {}

    void setCorvantheVersion(const juce::String& version) { corvantheVersion = version; }
    void setAudioState(const juce::String& device, const juce::String& api, int bufferSize, double sampleRate);
    void setMidiState(const juce::StringArray& devices) { midiDevices = devices; }

    // Reads last_crash.xml again, as it is now.
    void loadCrashLog();
    CrashInfo getLastCrashInfo() const { return lastCrash; }
    bool hasUnreadCrashReport() const { return unreadCrashReport; }
    // The record is gone for good: last_crash.xml is deleted.
    void markCrashReportRead();

    // last_crash.xml and crash_<local time>.txt, from the record given.
    void writeCrashLog(const CrashInfo& info);

    void saveEmergencyState();
    bool restoreEmergencyState();
    bool hasEmergencyState();
    void clearEmergencyState();

    juce::File createBugReport(const juce::String& description);
    // Copies the regular files of the logs folder changed in the last `days`
    // days into a new folder only this user can enter, and returns it (a null
    // File when it could not be made). Links and subfolders are not copied.
    juce::File exportRecentLogs(int days);

    static juce::String captureStackTrace() { return "Stack trace not available on this platform"; }
    static juce::String getSystemInfoString();
    static juce::File getLogsDirectory();
    static juce::File getCrashLogFile();

private:
    juce::String audioDevice;
    juce::String audioAPI;
    int bufferSize = 0;
    double sampleRate = 0.0;
    juce::StringArray midiDevices;
    juce::String corvantheVersion;
    CrashInfo lastCrash;
    bool unreadCrashReport = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CrashReporter)
};
