/*
 * Answers questions about audio output from three sources: the sound server's sockets, the
 * kernel's card list and JUCE's device types. getRecommendedSettings() ties them together:
 * detectBestAPI() picks the API, detectSoundServer() decides whether a warning is due, and
 * pickDefaultDevice() chooses a name from the device list. The remaining functions turn enum
 * values into display text or into a list of recovery steps, which attemptAutoRecovery() walks
 * through. The class keeps no state, so each call looks at the system afresh.
 */
#include "AudioCompatibility.h"

#include "common/FileStore.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <unistd.h>

namespace {

const char* const mmeWarning = "Using legacy MME audio - performance may be limited (~50-100ms latency).\n"
                               "This is not recommended for real-time playing.\n"
                               "Please upgrade to Windows 10+ or install an ASIO driver.";

// Goes into RecommendedSettings::warning when detectSoundServer() finds nothing at all.
const char* const noAudioWarning = "No audio output found (no PipeWire, PulseAudio or ALSA sound card).";

// The kernel lists one " N [id ]: ..." block per card, or "--- no soundcards ---".
bool listsASoundCard(const juce::File& cards)
{
    // A list that cannot be read counts as a machine with no card, the same answer as an empty
    // one.
    const auto list = FileStore::read(cards, FileStore::settingsCap);
    if (!list.ok())
        return false;
    // A card's first line, such as " 0 [PCH ]: ...", starts with a digit once trimmed, while "---
    // no soundcards ---" starts with a dash. On a blank line, [0] yields the terminating zero,
    // which is no digit either.
    for (const auto& line : juce::StringArray::fromLines(list.text()))
        if (juce::CharacterFunctions::isDigit(line.trimStart()[0]))
            return true;
    return false;
}

// Builds one entry for getRecoveryActions(). Without a run function the entry is advice to read,
// and attemptAutoRecovery() passes over it.
AudioCompatibility::RecoveryAction action(const char* title, const char* description, bool automatic = false,
                                          std::function<bool()> run = {})
{
    // Aggregate initialisation follows the order of the struct's fields, where the function comes
    // before the automatic flag, unlike in the parameters above.
    return { title, description, std::move(run), automatic };
}

} // namespace

AudioCompatibility::AudioEnvironment AudioCompatibility::AudioEnvironment::system()
{
    // A variable that is set but empty is treated like a missing one. User id 1000 then gets
    // /run/user/1000.
    const auto runtime = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    return { runtime.isNotEmpty() ? juce::File(runtime) : juce::File("/run/user/" + juce::String(::getuid())),
             juce::File("/proc/asound/cards") };
}

// Looks only for the socket files and never connects, so a server counts as present once its
// socket exists. The result depends on nothing but the given paths, so a caller can pass other
// directories.
AudioCompatibility::SoundServer AudioCompatibility::detectSoundServer(const AudioEnvironment& environment)
{
    if (environment.runtimeDirectory.getChildFile("pipewire-0").exists())
        return SoundServer::pipeWire;
    if (environment.runtimeDirectory.getChildFile("pulse/native").exists())
        return SoundServer::pulseAudio;
    // Has to come last: the kernel lists its cards whether or not a sound server runs on top of
    // them, so an earlier test would report ALSA on PipeWire and PulseAudio machines too.
    if (listsASoundCard(environment.soundCardList))
        return SoundServer::alsa;
    return SoundServer::none;
}

juce::String AudioCompatibility::getSoundServerName(SoundServer server)
{
    // There is no default case, so the compiler can warn when a new SoundServer value lacks a
    // name.
    switch (server) {
    case SoundServer::pipeWire: return "PipeWire";
    case SoundServer::pulseAudio: return "PulseAudio";
    case SoundServer::alsa: return "ALSA";
    case SoundServer::none: break;
    }
    return "None";
}

juce::Array<AudioCompatibility::AudioDeviceInfo> AudioCompatibility::getAvailableDevices()
{
    juce::Array<AudioDeviceInfo> devices;
    // Owns the device types visited below, so it must live until the loop ends. The results hold
    // plain values and do not depend on it.
    juce::AudioDeviceManager manager;
    for (auto* type : manager.getAvailableDeviceTypes()) {
        // JUCE requires a scan before names or the default index are asked for.
        type->scanForDevices();
        // false asks for outputs; true would list the inputs. The default index below must use the
        // same flag, because it is a position in this list.
        const auto names = type->getDeviceNames(false);
        const int defaultIndex = type->getDefaultDeviceIndex(false);
        for (int i = 0; i < names.size(); ++i) {
            AudioDeviceInfo device;
            device.name = names[i];
            device.typeName = type->getTypeName();
            device.api = classifyTypeName(device.typeName);
            // A fixed value, not a measured one: JUCE reports channels only from a created device,
            // and none is created here.
            device.numOutputChannels = 2;
            // When the type reports no default, its index is negative and none of its devices is
            // marked.
            device.isDefault = i == defaultIndex;
            devices.add(device);
        }
    }
    return devices;
}

// Matches part of the name and ignores case. JUCE's "ALSA" type matches none of the tests and so
// becomes MME, the value under which getRecommendedSettings() looks for a device.
AudioCompatibility::AudioAPI AudioCompatibility::classifyTypeName(const juce::String& typeName)
{
    if (typeName.containsIgnoreCase("ASIO"))
        return ASIO;
    if (typeName.containsIgnoreCase("Windows Audio"))
        return WASAPIShared;
    if (typeName.containsIgnoreCase("DirectSound"))
        return DirectSound;
    return MME;
}

AudioCompatibility::AudioDeviceInfo AudioCompatibility::getDefaultDevice(AudioAPI api)
{
    return pickDefaultDevice(getAvailableDevices(), api);
}

AudioCompatibility::AudioDeviceInfo AudioCompatibility::pickDefaultDevice(const juce::Array<AudioDeviceInfo>& devices,
                                                                          AudioAPI api)
{
    // The whole list is searched for a default before any other match is accepted. With A (MME)
    // followed by B (MME, default), the answer is B; if neither is marked, the second loop returns
    // A.
    for (const auto& d : devices)
        if (d.api == api && d.isDefault)
            return d;
    for (const auto& d : devices)
        if (d.api == api)
            return d;
    // Nothing matched: the name is empty and the api is NoAudio, which is how a caller can tell
    // this from a real device.
    return {};
}

AudioCompatibility::RecommendedSettings AudioCompatibility::getRecommendedSettings()
{
    return getRecommendedSettings(AudioEnvironment::system(), getAvailableDevices());
}

// Works only on the environment and devices passed in, while the overload without parameters
// supplies the real ones. The api has to be settled first, since both the warning and the device
// name depend on it.
AudioCompatibility::RecommendedSettings
AudioCompatibility::getRecommendedSettings(const AudioEnvironment& environment,
                                           const juce::Array<AudioDeviceInfo>& devices)
{
    RecommendedSettings recommended;
    recommended.api = detectBestAPI();
    // The format the engine starts with when no settings are stored.
    recommended.sampleRate = 48000.0;
    // At 48000 Hz a block of 256 frames lasts about 5.3 ms.
    recommended.bufferSize = 256;
    if (recommended.api == MME && detectSoundServer(environment) == SoundServer::none)
        recommended.warning = noAudioWarning;
    // Stays empty when the list has no device for this api.
    recommended.deviceName = pickDefaultDevice(devices, recommended.api).name;
    return recommended;
}

// getASIODriverNames() returns an empty list in this build, so the result is MME.
AudioCompatibility::AudioAPI AudioCompatibility::detectBestAPI() { return hasASIODriver() ? ASIO : MME; }

// With the fixed answers in the header, MME is the one value that yields true.
bool AudioCompatibility::isAPIAvailable(AudioAPI api)
{
    switch (api) {
    case ASIO: return hasASIODriver();
    case WASAPIExclusive:
    case WASAPIShared: return isWASAPIAvailable();
    case DirectSound: return isDirectSoundAvailable();
    case MME: return true;
    case NoAudio: break;
    }
    return false;
}

juce::String AudioCompatibility::getAPIName(AudioAPI api)
{
    switch (api) {
    case ASIO: return "ASIO";
    case WASAPIExclusive: return "WASAPI (Exclusive)";
    case WASAPIShared: return "WASAPI (Shared)";
    case DirectSound: return "DirectSound";
    case MME: return "Windows Multimedia (MME)";
    case NoAudio: return "No Audio";
    }
    return "Unknown";
}

// Fixed texts, not measurements. The figures for WASAPI Shared, DirectSound and MME are repeated
// in the warning messages, so change them in both places.
juce::String AudioCompatibility::getAPILatencyDescription(AudioAPI api)
{
    switch (api) {
    case ASIO: return "~3-10ms (excellent)";
    case WASAPIExclusive: return "~10-15ms (good)";
    case WASAPIShared: return "~20-30ms (acceptable)";
    case DirectSound: return "~30-50ms (high)";
    case MME: return "~50-100ms (very high)";
    case NoAudio: return "N/A";
    }
    return "Unknown";
}

// An empty result means there is nothing to warn about, as for ASIO, exclusive WASAPI and NoAudio.
juce::String AudioCompatibility::getAPIWarningMessage(AudioAPI api)
{
    switch (api) {
    case WASAPIShared:
        return "Using WASAPI Shared mode - acceptable latency (~20-30ms).\n"
               "For optimal performance, use an ASIO audio interface.";
    case MME: return mmeWarning;
    case DirectSound:
        return "Using DirectSound - higher latency expected (~30-50ms).\n"
               "For better performance, consider installing an ASIO driver\n"
               "such as ASIO4ALL (free): https://www.asio4all.org";
    case ASIO:
    case WASAPIExclusive:
    case NoAudio: break;
    }
    return {};
}

// The list depends on the error alone; the details text is ignored. Order matters, because
// attemptAutoRecovery() tries the entries from first to last.
juce::Array<AudioCompatibility::RecoveryAction> AudioCompatibility::getRecoveryActions(AudioError error,
                                                                                     const juce::String&)
{
    switch (error) {
    case DeviceNotFound:
        return { action("Check audio device connection", "Make sure your audio device is connected and powered on."),
                 action("Use a different audio device", "Select another audio output in Settings.") };
    case DeviceInUse:
        return { action("Close other audio applications",
                        "Another application may be using the audio device exclusively."),
                 action("Restart Windows Audio service", "This may release locked audio devices.", true,
                        [] { return restartWindowsAudioService(); }),
                 action("Use shared mode", "Switch to WASAPI Shared mode to allow multiple applications.") };
    case SampleRateNotSupported:
        return { action("Try 44100 Hz", "Most common sample rate, widely supported.", true),
                 action("Try 48000 Hz", "Standard for video and professional audio.", true) };
    case BufferSizeNotSupported:
        return { action("Try 512 samples", "Good balance between latency and stability.", true),
                 action("Try 1024 samples", "More stable, slightly higher latency.", true),
                 action("Try 2048 samples", "Maximum stability for older systems.", true) };
    case DriverCrashed:
    case DeviceDisconnected:
        return { action("Restart the application", "The audio driver may have crashed."),
                 action("Update audio drivers", "Check your audio device manufacturer's website."),
                 action("Use a different audio API", "Try WASAPI instead of ASIO, or vice versa.") };
    case AccessDenied:
        return { action("Run as Administrator", "Some audio features require elevated permissions."),
                 action("Check privacy settings", "Windows may be blocking microphone access.") };
    // These two have no specific advice and fall through to the general list at the end.
    case UnknownError:
    case DriverError: break;
    }
    return { action("Restart the application", "This may resolve temporary issues."),
             action("Check audio settings", "Verify your audio device is configured correctly.") };
}

bool AudioCompatibility::attemptAutoRecovery(AudioError error)
{
    // Stops at the first action that reports success. The function is tested before it is called
    // because calling an empty std::function throws.
    for (const auto& a : getRecoveryActions(error, {}))
        if (a.automatic && a.action && a.action())
            return true;
    return false;
}
