// Finds the languages folder, loads one language file and answers text
// look-ups by section and id; keeps the language preference; writes an
// account of what it does to language_debug.log beside the executable.
// Message thread only; throws nothing and shows nothing.
//
// A language file <code>.xml: a root element with `code` and `name`, each
// child a section named by its tag, each of their children an entry whose
// `id` is its key and whose whole text content is its text.
#pragma once

#include "LanguageKeys.h"

#include <juce_core/juce_core.h>

#include <map>

class LanguageManager {
public:
    // Where the manager looks and writes. The running program's: the
    // executable's folder and the working folder.
    struct Places {
        juce::File executableFolder;  // languages/ beside it or two levels up; the log
        juce::File workingFolder;     // languages/ in it
        static Places ofThisProgram();
    };

    LanguageManager();
    explicit LanguageManager(Places places);

    // The file of that code in the languages folder, else fr.xml there. A file
    // that does not parse leaves the language already loaded in place.
    bool loadLanguage(const juce::String& code);

    // The entry's text; "section.id" when it is missing or nothing is loaded.
    juce::String getText(const juce::String& section, const juce::String& id);
    // The same; a key with a built-in text answers it when the entry is missing.
    juce::String getText(const LanguageKey& key);
    juce::String getTextFromSection(const juce::String& section, const juce::String& id) const;

    juce::String getCurrentLanguage() const { return currentLanguage; }
    juce::String getCurrentLanguageName() const { return currentLanguageName; }
    bool hasLanguageLoaded() const { return currentXml != nullptr; }

    // Code to name, for every parseable *.xml in the languages folder that
    // names both; a later file (by file name) wins a shared code.
    std::map<juce::String, juce::String> getAvailableLanguages();

    // The preferences file, ~/.config/CorvantheUI.settings. "fr" when no
    // language is stored.
    static juce::File getPreferencesFile();
    static juce::String loadLanguagePreference();
    static void saveLanguagePreference(const juce::String& code);
    static juce::String loadCustomDirectoryPreference();
    static void saveCustomDirectoryPreference(const juce::String& path);

    juce::File getLanguagesDirectory() const;
    juce::String getLanguagesDirectoryPath() const { return getLanguagesDirectory().getFullPathName(); }
    // Only a folder holding at least one *.xml; the loaded language stays.
    bool setCustomLanguagesDirectory(const juce::String& path);
    void resetToDefaultDirectory();

    juce::File getLogFile() const { return places.executableFolder.getChildFile("language_debug.log"); }
    // One time-stamped line; a failed write is ignored.
    void logToFile(const juce::String& message) const;

    // The parse a language file goes through (nesting bounded).
    static std::unique_ptr<juce::XmlElement> parseLanguageText(const juce::String& text);
    static juce::String findText(const juce::XmlElement& document, const juce::String& section, const juce::String& id);

private:
    Places places;
    juce::String currentLanguage = "fr";
    juce::String currentLanguageName = juce::CharPointer_UTF8("Fran\xc3\xa7" "ais");
    std::unique_ptr<juce::XmlElement> currentXml;
    juce::String customLanguagesDirectory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LanguageManager)
};
