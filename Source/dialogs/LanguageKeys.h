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
// The console's line while nothing can sound, and after a key pressed then.
inline constexpr LanguageKey consoleSilent { "console", "silent" };
inline constexpr LanguageKey consoleSilentKey { "console", "silent_key" };

inline constexpr LanguageKey all[] = {
    ampSimTitle,
    consoleSilent,
    consoleSilentKey,
};

} // namespace LanguageKeys
