// Every text the application takes from the language files. To add one: a
// key here, its entry in `all`, and the entry in languages/fr.xml and
// languages/en.xml (a test checks that the three agree). A key's built-in
// text is the dialog's own English text, which en.xml keeps; it shows when
// the loaded file lacks the entry.
#pragma once

struct LanguageKey {
    const char* section;
    const char* id;
    const char* builtIn = nullptr;  // UTF-8; none: the look-up answers "section.id"
};

namespace LanguageKeys {

inline constexpr LanguageKey ampSimTitle { "amp_sim_dialog", "title" };
inline constexpr LanguageKey ampSimHeading { "amp_sim_dialog", "heading", "Guitar Amp & Cabinet Simulation" };
inline constexpr LanguageKey ampSimEnable { "amp_sim_dialog", "enable", "Enable Amp Simulation" };
inline constexpr LanguageKey ampSimGain { "amp_sim_dialog", "gain", "Gain:" };
inline constexpr LanguageKey ampSimBass { "amp_sim_dialog", "bass", "Bass:" };
inline constexpr LanguageKey ampSimMid { "amp_sim_dialog", "mid", "Mid:" };
inline constexpr LanguageKey ampSimTreble { "amp_sim_dialog", "treble", "Treble:" };
inline constexpr LanguageKey ampSimVolume { "amp_sim_dialog", "volume", "Volume:" };
inline constexpr LanguageKey ampSimCabinet { "amp_sim_dialog", "cabinet", "Cabinet:" };
inline constexpr LanguageKey ampSimNoCabinet { "amp_sim_dialog", "no_cabinet", "Bypass (No Cabinet)" };
inline constexpr LanguageKey ampSimClose { "amp_sim_dialog", "close", "Close" };

inline constexpr LanguageKey audioMidiSampleRate { "audio_midi_dialog", "sample_rate", "Sample Rate :" };
// The buffer choice's items, in item order.
inline constexpr LanguageKey audioMidiBuffers[] = {
    { "audio_midi_dialog", "buffer_64", "64  samples  (~1.3 ms @ 48kHz)" },
    { "audio_midi_dialog", "buffer_128", "128 samples  (~2.7 ms)" },
    { "audio_midi_dialog", "buffer_256", "256 samples  (~5.3 ms)" },
    { "audio_midi_dialog", "buffer_512", "512 samples  (~10.7 ms)" },
    { "audio_midi_dialog", "buffer_1024", "1024 samples (~21 ms)" },
    { "audio_midi_dialog", "buffer_2048", "2048 samples (~43 ms)" },
};
// After a buffer size in the dialog's boxes: "256 samples".
inline constexpr LanguageKey audioMidiSamples { "audio_midi_dialog", "samples", "samples" };
// Before the reason the system gave, in the silent-organ box.
inline constexpr LanguageKey audioMidiSystemReason { "audio_midi_dialog", "system_reason", "The system says:" };

// The box of a range that could not be written: title, what failed, and what that means.
inline constexpr LanguageKey expressionRangeNotSavedTitle { "expression_range_dialog", "not_saved_title", "Error" };
inline constexpr LanguageKey expressionRangeNotSaved { "expression_range_dialog", "not_saved",
                                                       "The expression range could not be saved." };
inline constexpr LanguageKey expressionRangeHeldUntilClose { "expression_range_dialog", "held_until_close",
                                                             "It holds only until the organ closes." };

// The console's line while nothing can sound, and after a key pressed then.
inline constexpr LanguageKey consoleSilent { "console", "silent",
                                             "No sound: the audio did not start. Choose another format in Options > "
                                             "Audio/MIDI..." };
inline constexpr LanguageKey consoleSilentKey { "console", "silent_key",
                                                "This key is silent: the audio did not start. Choose another format "
                                                "in Options > Audio/MIDI..." };

// The box that says Apply left the organ silent: its title, its first line,
// the words before what was tried and what was kept, what follows the kept
// format, and what to do.
inline constexpr LanguageKey audioMidiSilentTitle { "audio_midi_dialog", "silent_title", "Audio error" };
inline constexpr LanguageKey audioMidiSilentBox { "audio_midi_dialog", "silent_box", "The organ is silent: the audio did not start." };
inline constexpr LanguageKey audioMidiTried { "audio_midi_dialog", "tried", "Tried:" };
inline constexpr LanguageKey audioMidiKept { "audio_midi_dialog", "kept", "Kept:" };
inline constexpr LanguageKey audioMidiKeptNotRestarted { "audio_midi_dialog", "kept_not_restarted", ", which did not start again either" };
inline constexpr LanguageKey audioMidiKeptNextStart { "audio_midi_dialog", "kept_next_start", ", for the next start" };
inline constexpr LanguageKey audioMidiChooseOther { "audio_midi_dialog", "choose_other", "Choose another format or another device in Audio/MIDI." };

// The console's line while the stream that played has stopped delivering,
// and after a key pressed then.
inline constexpr LanguageKey consoleStreamLost { "console", "stream_lost",
                                                 "No sound: the audio stream stopped. Apply in Options > "
                                                 "Audio/MIDI... starts it again" };
inline constexpr LanguageKey consoleStreamLostKey { "console", "stream_lost_key",
                                                    "This key is silent: the audio stream stopped. Apply in Options "
                                                    "> Audio/MIDI... starts it again" };

inline constexpr LanguageKey all[] = {
    ampSimTitle,         ampSimHeading,       ampSimEnable,        ampSimGain,          ampSimBass,
    ampSimMid,           ampSimTreble,        ampSimVolume,        ampSimCabinet,       ampSimNoCabinet,
    ampSimClose,         audioMidiSampleRate, audioMidiBuffers[0], audioMidiBuffers[1], audioMidiBuffers[2],
    audioMidiBuffers[3], audioMidiBuffers[4], audioMidiBuffers[5], audioMidiSamples,    audioMidiSystemReason,
    expressionRangeNotSavedTitle, expressionRangeNotSaved, expressionRangeHeldUntilClose, consoleSilent,
    consoleSilentKey,
    // The lost stream.
    consoleStreamLost, consoleStreamLostKey,
    // The silent organ's box.
    audioMidiSilentTitle, audioMidiSilentBox, audioMidiTried, audioMidiKept,
    audioMidiKeptNotRestarted, audioMidiKeptNextStart, audioMidiChooseOther,
};

} // namespace LanguageKeys
