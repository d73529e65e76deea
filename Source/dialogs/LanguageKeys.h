// Every text the application takes from the language files. To add one: a
// key here, its entry in `all`, and the entry in languages/fr.xml and
// languages/en.xml (a test checks that the three agree).
#pragma once

struct LanguageKey {
    const char* section;
    const char* id;
};

namespace LanguageKeys {

inline constexpr LanguageKey ampSimTitle { "amp_sim_dialog", "title" };

// The console's knob names and its panic button.
inline constexpr LanguageKey vibratoTypeKnob { "console", "vibrato_type" };
inline constexpr LanguageKey keyclickKnob { "console", "keyclick" };
inline constexpr LanguageKey reverbKnob { "console", "reverb" };
inline constexpr LanguageKey expressionKnob { "console", "expression" };
inline constexpr LanguageKey expressionCurveKnob { "console", "expression_curve" };
inline constexpr LanguageKey eqHighKnob { "console", "eq_high" };
inline constexpr LanguageKey eqMidKnob { "console", "eq_mid" };
inline constexpr LanguageKey eqLowKnob { "console", "eq_low" };
inline constexpr LanguageKey panicButton { "console", "panic" };

inline constexpr LanguageKey all[] = {
    ampSimTitle,
    vibratoTypeKnob, keyclickKnob, reverbKnob, expressionKnob, expressionCurveKnob,
    eqHighKnob, eqMidKnob, eqLowKnob, panicButton,
};

} // namespace LanguageKeys
