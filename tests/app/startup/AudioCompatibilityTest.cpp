/*
 * Checks how AudioCompatibility names the sound server, sorts device types, picks a default device
 * and fills its API and recovery tables. Most tests run a table of cases through its static
 * functions. Sound server detection is given a runtime folder and a card list under a temporary
 * folder, so those results don't depend on the machine running the tests. The last test alone
 * lists the real devices, and so compares answers with each other wherever the machine decides
 * them.
 */
#include "startup/AudioCompatibility.h"

#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

using Audio = AudioCompatibility;
using Server = AudioCompatibility::SoundServer;

const char* const noAudioWarning = "No audio output found (no PipeWire, PulseAudio or ALSA sound card).";

// The type name stays "ALSA" even when another API is passed, so a test that picks among these
// devices depends on the api field and not on the name.
Audio::AudioDeviceInfo device(const char* name, bool isDefault, Audio::AudioAPI api = Audio::MME)
{
    Audio::AudioDeviceInfo d;
    d.name = name;
    d.typeName = "ALSA";
    d.api = api;
    d.numOutputChannels = 2;
    d.isDefault = isDefault;
    return d;
}

TEST(AudioCompatibility, TheSoundServerDecidesTheAdviceAndTheFormatIsTheEngines)
{
    const struct {
        const char* name;
        // Paths are relative to the temporary folder: "run/pulse/native" becomes pulse/native
        // inside the runtime folder handed to the environment.
        std::vector<const char*> files;  // made in the injected runtime folder
        // Null leaves the file missing altogether, which is a different input from a file saying
        // there are no sound cards. Both must end in Server::none.
        const char* cards;               // the kernel's card list, or none
        Server server;
        const char* warning;
    } cases[] = {
        { "PipeWire", { "run/pipewire-0" }, nullptr, Server::pipeWire, "" },
        { "PipeWire with its PulseAudio layer", { "run/pipewire-0", "run/pulse/native" }, nullptr, Server::pipeWire, "" },
        { "PulseAudio", { "run/pulse/native" }, " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n", Server::pulseAudio,
          "" },
        { "plain ALSA", {}, " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH\n",
          Server::alsa, "" },
        { "no card", {}, "--- no soundcards ---\n", Server::none, noAudioWarning },
        { "nothing at all", {}, nullptr, Server::none, noAudioWarning },
    };
    // The default device is placed second, so the expected name "default" can't come from simply
    // taking the first entry.
    const juce::Array<Audio::AudioDeviceInfo> devices { device("hw:0", false), device("default", true) };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Gives the runtime folder an entry in every case, including those that list no server
        // files.
        dir.write("run/.keep", "");
        for (const auto* file : c.files)
            dir.write(file, "");
        if (c.cards != nullptr)
            dir.write("cards", c.cards);
        const Audio::AudioEnvironment environment { juce::File(dir.file("run")), juce::File(dir.file("cards")) };

        EXPECT_EQ(Audio::detectSoundServer(environment), c.server);
        const auto recommended = Audio::getRecommendedSettings(environment, devices);
        // The API, format and device are the same for every row. Only the detected server and the
        // warning vary, and the warning is empty unless no server was found.
        EXPECT_EQ(recommended.api, Audio::MME);
        EXPECT_EQ(recommended.sampleRate, 48000.0);
        EXPECT_EQ(recommended.bufferSize, 256);
        EXPECT_EQ(recommended.deviceName, "default");
        EXPECT_EQ(recommended.warning, c.warning);
    }
    EXPECT_EQ(Audio::getSoundServerName(Server::pipeWire), "PipeWire");
    EXPECT_EQ(Audio::getSoundServerName(Server::pulseAudio), "PulseAudio");
    EXPECT_EQ(Audio::getSoundServerName(Server::alsa), "ALSA");
}

TEST(AudioCompatibility, DeviceTypesAreClassifiedByName)
{
    // The lower-case "asio4all" shows that case doesn't matter and that a partial match is enough.
    // Exclusive mode is expected to give the shared value, and a name with no entry of its own,
    // such as JACK, gives MME.
    const struct {
        const char* typeName;
        Audio::AudioAPI api;
    } cases[] = {
        { "ASIO", Audio::ASIO },
        { "asio4all", Audio::ASIO },
        { "Windows Audio (Exclusive Mode)", Audio::WASAPIShared },
        { "Windows Audio", Audio::WASAPIShared },
        { "DirectSound", Audio::DirectSound },
        { "ALSA", Audio::MME },
        { "JACK", Audio::MME },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(Audio::classifyTypeName(c.typeName), c.api);
    }
}

TEST(AudioCompatibility, TheDefaultDeviceIsTheApisDefaultThenItsFirstThenAPlaceholder)
{
    EXPECT_EQ(Audio::pickDefaultDevice({ device("first", false), device("second", true) }, Audio::MME).name, "second");
    EXPECT_EQ(Audio::pickDefaultDevice({ device("first", false), device("second", false) }, Audio::MME).name, "first");
    // The ASIO device is flagged as default but belongs to another API, so the search for MME
    // passes over it and takes the unflagged "mme".
    EXPECT_EQ(Audio::pickDefaultDevice({ device("asio", true, Audio::ASIO), device("mme", false) }, Audio::MME).name,
              "mme");

    // With no devices the result reports NoAudio rather than the MME that was asked for. Callers
    // can recognise it by that or by the empty name, but not by isAvailable, which is still true.
    const auto placeholder = Audio::pickDefaultDevice({}, Audio::MME);
    EXPECT_TRUE(placeholder.name.isEmpty());
    EXPECT_TRUE(placeholder.typeName.isEmpty());
    EXPECT_EQ(placeholder.api, Audio::NoAudio);
    EXPECT_FALSE(placeholder.isDefault);
    EXPECT_TRUE(placeholder.isAvailable);
    EXPECT_EQ(placeholder.numOutputChannels, 0);
}

TEST(AudioCompatibility, ApiTablesAnswerEveryValueIncludingUnknownOnes)
{
    const struct {
        // Kept as an int so that the table can hold 6 and -1, the values on either side of the
        // range, which are cast below and must answer "Unknown".
        int api;
        const char* name;
        const char* latency;
        bool available;
    } cases[] = {
        { 0, "ASIO", "~3-10ms (excellent)", false },
        { 1, "WASAPI (Exclusive)", "~10-15ms (good)", false },
        { 2, "WASAPI (Shared)", "~20-30ms (acceptable)", false },
        { 3, "DirectSound", "~30-50ms (high)", false },
        { 4, "Windows Multimedia (MME)", "~50-100ms (very high)", true },
        { 5, "No Audio", "N/A", false },
        { 6, "Unknown", "Unknown", false },
        { -1, "Unknown", "Unknown", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.api);
        const auto api = static_cast<Audio::AudioAPI>(c.api);
        EXPECT_EQ(Audio::getAPIName(api), c.name);
        EXPECT_EQ(Audio::getAPILatencyDescription(api), c.latency);
        EXPECT_EQ(Audio::isAPIAvailable(api), c.available);
    }
    EXPECT_EQ(Audio::getAPIWarningMessage(Audio::MME),
              "Using legacy MME audio - performance may be limited (~50-100ms latency).\n"
              "This is not recommended for real-time playing.\n"
              "Please upgrade to Windows 10+ or install an ASIO driver.");
    EXPECT_TRUE(Audio::getAPIWarningMessage(Audio::DirectSound).startsWith("Using DirectSound - higher latency"));
    EXPECT_TRUE(Audio::getAPIWarningMessage(Audio::ASIO).isEmpty());
    EXPECT_EQ(Audio::detectBestAPI(), Audio::MME);
}

TEST(AudioCompatibility, RecoveryListsPerErrorAndNoAutomaticRecoverySucceeds)
{
    // Flattens each list into titles, marking automatic actions with a suffix, so one comparison
    // covers the wording, the order and the automatic flag. For error 2 only the middle entry
    // carries " (auto)".
    auto titles = [](int error) {
        juce::StringArray list;
        for (const auto& a : Audio::getRecoveryActions(static_cast<Audio::AudioError>(error), "ignored"))
            list.add(a.title + (a.automatic ? " (auto)" : ""));
        return list;
    };
    const juce::StringArray general { "Restart the application", "Check audio settings" };
    EXPECT_EQ(titles(0), general);
    EXPECT_EQ(titles(3), general);
    EXPECT_EQ(titles(9), general);
    EXPECT_EQ(titles(2), juce::StringArray({ "Close other audio applications", "Restart Windows Audio service (auto)",
                                             "Use shared mode" }));
    EXPECT_EQ(titles(5), juce::StringArray({ "Try 512 samples (auto)", "Try 1024 samples (auto)",
                                             "Try 2048 samples (auto)" }));
    EXPECT_EQ(titles(6), titles(7));
    // The range includes errors 2 and 5, whose lists contain actions marked automatic, yet the
    // attempt must return false for those too. The error number is printed on failure because the
    // loop has no trace of its own.
    for (int error = -1; error <= 9; ++error)
        EXPECT_FALSE(Audio::attemptAutoRecovery(static_cast<Audio::AudioError>(error))) << error;
}

TEST(AudioCompatibility, TheRealDevicesAreListedAndTheEnginesFormatRecommended)
{
    const auto devices = Audio::getAvailableDevices();
    // The list depends on the machine and may be empty, so only the agreement between each
    // device's API and its type name is checked.
    for (const auto& d : devices)
        EXPECT_EQ(d.api, Audio::classifyTypeName(d.typeName)) << d.name;
    const auto recommended = Audio::getRecommendedSettings();
    EXPECT_EQ(recommended.sampleRate, 48000.0);
    EXPECT_EQ(recommended.bufferSize, 256);
    // Compares two yes-or-no answers: the warning must be empty exactly when a server was
    // detected. This holds on a machine with sound and on one without.
    EXPECT_EQ(recommended.warning.isEmpty(),
              Audio::detectSoundServer(Audio::AudioEnvironment::system()) != Server::none);
}

} // namespace
