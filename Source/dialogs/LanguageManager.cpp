/*
 * Finds the folder of language files, loads one XML document from it and answers text look-ups by
 * section and id. The constructor reads the stored custom folder, then the stored language code,
 * then loads that language. Look-ups read currentXml, which is replaced only once a new document
 * has parsed, so a failed load leaves the texts as they were. Language and folder choices persist
 * in one preferences file, and most steps, successful or not, are written to a log.
 */
#include "LanguageManager.h"

#include "common/FileStore.h"
#include "PropertiesStore.h"

namespace {

const char* const languageKey = "language";
const char* const customDirectoryKey = "customLanguagesDirectory";

// A folder named by a stored text; none for a relative path.
juce::File folderFromText(const juce::String& path)
{
    // An empty path is not absolute either, so it also gives an empty File, which is not a
    // directory and makes callers move on.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

juce::String readFailure(const FileStore::ReadResult& read)
{
    // Callers also come here when the read succeeded but gave no text, hence the wording for the
    // ok status.
    return read.status == FileStore::ReadStatus::ok ? juce::String("empty content") : FileStore::describe(read.status);
}

} // namespace

LanguageManager::Places LanguageManager::Places::ofThisProgram()
{
    return { juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory(),
             juce::File::getCurrentWorkingDirectory() };
}

LanguageManager::LanguageManager() : LanguageManager(Places::ofThisProgram()) {}

LanguageManager::LanguageManager(Places p) : places(std::move(p))
{
    logToFile("=== LanguageManager Constructor START ===");
    // Must come before loadLanguage, which picks its folder through this member.
    customLanguagesDirectory = loadCustomDirectoryPreference();
    logToFile("Custom languages path: " + (customLanguagesDirectory.isEmpty() ? juce::String("(none)") : customLanguagesDirectory));
    const auto code = loadLanguagePreference();
    logToFile("Saved language preference: " + code);
    // A failure here is only logged. The object stays usable: look-ups then answer with built-in
    // texts or with "section.id".
    const bool loaded = loadLanguage(code);
    logToFile("loadLanguage() result: " + juce::String(loaded ? "SUCCESS" : "FAILED"));
    if (currentXml != nullptr)
        logToFile("SUCCESS: currentXml loaded, language: " + currentLanguageName + " (" + currentLanguage + ")");
    else
        logToFile("WARNING: currentXml is still nullptr after loadLanguage()!");
    logToFile("=== LanguageManager Constructor END ===");
}

void LanguageManager::logToFile(const juce::String& message) const
{
    FileStore::appendText(getLogFile(), juce::Time::getCurrentTime().toString(true, true, true, false) + " - " + message + "\n");
}

// Tries the custom folder, then "languages" beside the executable, then in the working folder. The
// last resort is returned without checking that it exists: for an executable in /app/build/bin it
// is /app/languages. A custom folder that has disappeared is passed over, but its stored path is
// kept.
juce::File LanguageManager::getLanguagesDirectory() const
{
    if (const auto custom = folderFromText(customLanguagesDirectory); custom.isDirectory())
        return custom;
    for (const auto& folder : { places.executableFolder, places.workingFolder })
        if (const auto candidate = folder.getChildFile("languages"); candidate.isDirectory())
            return candidate;
    return places.executableFolder.getParentDirectory().getParentDirectory().getChildFile("languages");
}

// Returns false without touching the current document or its names unless a file was read and
// parsed. Only a missing file leads to the fr.xml fallback; one that exists but cannot be read, is
// empty or does not parse ends the load.
bool LanguageManager::loadLanguage(const juce::String& code)
{
    const auto folder = getLanguagesDirectory();
    logToFile("loadLanguage() - Languages directory: " + folder.getFullPathName());
    // The code comes from a file the user can edit: without separators it
    // cannot name a file outside the folder.
    auto file = folder.getChildFile(juce::File::createLegalFileName(code) + ".xml");
    logToFile("loadLanguage() - Looking for file: " + file.getFullPathName());

    auto read = FileStore::read(file, FileStore::documentCap);
    if (read.status == FileStore::ReadStatus::missing) {
        logToFile("Language file not found: " + file.getFullPathName());
        file = folder.getChildFile("fr.xml");
        logToFile("Trying fallback: " + file.getFullPathName());
        read = FileStore::read(file, FileStore::documentCap);
        if (read.status == FileStore::ReadStatus::missing) {
            logToFile("Fallback language file (fr.xml) not found!");
            return false;
        }
    }

    // From here on, file is either the requested one or fr.xml, and both go through the same
    // checks.
    logToFile("Loading file: " + file.getFullPathName());
    const auto text = read.text();
    if (!read.ok() || text.isEmpty()) {
        logToFile("Failed to read file (" + readFailure(read) + "): " + file.getFullPathName());
        return false;
    }
    logToFile("File read successfully, size: " + juce::String(static_cast<juce::int64>(read.data.getSize())) + " bytes");
    logToFile("Content preview: " + text.substring(0, 200).replaceCharacter('\n', ' '));

    auto document = parseLanguageText(text);
    if (document == nullptr) {
        // Unlike a missing file, a broken one keeps the language already shown.
        logToFile("Failed to parse XML: " + file.getFullPathName());
        logToFile("  Content starts with: " + text.substring(0, 50));
        logToFile("  Content length: " + juce::String(text.length()));
        if (!text.startsWith("<?xml"))
            logToFile("  ERROR: File does not start with <?xml");
        return false;
    }
    currentXml = std::move(document);
    // The document's own attributes win over the requested code: if de.xml is missing and fr.xml
    // declares the code "fr", the current language becomes "fr". The requested code serves only
    // when an attribute is absent.
    currentLanguage = currentXml->getStringAttribute("code", code);
    currentLanguageName = currentXml->getStringAttribute("name", code);
    logToFile("Language loaded: " + currentLanguageName + " (" + currentLanguage + ")");
    return true;
}

std::unique_ptr<juce::XmlElement> LanguageManager::parseLanguageText(const juce::String& text)
{
    return FileStore::parseXml(text);
}

// Falls back to the dotted name when either the section or the entry is absent, for example
// "console.silent". An entry that exists but is empty answers with an empty text instead.
juce::String LanguageManager::findText(const juce::XmlElement& document, const juce::String& section, const juce::String& id)
{
    if (const auto* sectionElement = document.getChildByName(section))
        if (const auto* entry = sectionElement->getChildByAttribute("id", id))
            return entry->getAllSubText();
    return section + "." + id;
}

juce::String LanguageManager::getText(const juce::String& section, const juce::String& id)
{
    if (currentXml == nullptr) {
        const auto answer = section + "." + id;
        logToFile("ERROR: currentXml is nullptr! section='" + section + "', id='" + id + "' -> " + answer);
        return answer;
    }
    return getTextFromSection(section, id);
}

// Recognises a failed look-up by its "section.id" answer, so the form built here must match the
// one in findText and in getText above. A key with no built-in text, such as ampSimTitle, then
// shows "amp_sim_dialog.title".
juce::String LanguageManager::getText(const LanguageKey& key)
{
    auto text = getText(key.section, key.id);
    if (key.builtIn != nullptr && text == juce::String(key.section) + "." + key.id)
        return juce::String::fromUTF8(key.builtIn);
    return text;
}

juce::String LanguageManager::getTextFromSection(const juce::String& section, const juce::String& id) const
{
    return currentXml != nullptr ? findText(*currentXml, section, id) : section + "." + id;
}

// Reads and parses every .xml file in the folder on each call, and skips a bad one instead of
// giving up. The result maps code to name and is empty when the folder does not exist.
std::map<juce::String, juce::String> LanguageManager::getAvailableLanguages()
{
    std::map<juce::String, juce::String> languages;
    logToFile("=== getAvailableLanguages() START ===");
    const auto folder = getLanguagesDirectory();
    logToFile("Languages directory: " + folder.getFullPathName());
    if (!folder.isDirectory()) {
        logToFile("ERROR: Languages directory not found!");
        return languages;
    }
    // Sorted, so which of two files with one code wins does not depend on the folder's order.
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.xml");
    files.sort();
    logToFile("Found " + juce::String(files.size()) + " XML files in directory");
    for (const auto& file : files) {
        logToFile("Processing file: " + file.getFileName());
        const auto read = FileStore::read(file, FileStore::documentCap);
        const auto text = read.text();
        if (!read.ok() || text.isEmpty()) {
            logToFile("  ERROR: Failed to read file (" + readFailure(read) + ")");
            continue;
        }
        logToFile("  File read successfully, size: " + juce::String(static_cast<juce::int64>(read.data.getSize())) + " bytes");
        const auto document = parseLanguageText(text);
        if (document == nullptr) {
            logToFile("  ERROR: Failed to parse XML");
            logToFile("  Content starts with: " + text.substring(0, 50));
            continue;
        }
        logToFile("  XML parsed successfully");
        const auto code = document->getStringAttribute("code");
        const auto name = document->getStringAttribute("name");
        logToFile("  code='" + code + "', name='" + name + "'");
        // Both attributes are required here, with no default taken from the file name.
        // loadLanguage finds a file by name, so a language listed as "en" loads only if its file
        // is en.xml.
        if (code.isNotEmpty() && name.isNotEmpty()) {
            // Assignment overwrites, so the later file in sorted order wins: if a.xml and b.xml
            // both declare "en", the name from b.xml is kept.
            languages[code] = name;
            logToFile("  SUCCESS: Language added: " + name + " (" + code + ")");
        } else {
            logToFile("  ERROR: Missing code or name attribute");
        }
    }
    logToFile("Total languages detected: " + juce::String(static_cast<int>(languages.size())));
    logToFile("=== getAvailableLanguages() END ===");
    return languages;
}

juce::File LanguageManager::getPreferencesFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("CorvantheUI.settings");
}

juce::String LanguageManager::loadLanguagePreference()
{
    // With nothing stored the answer is "fr", the same language loadLanguage falls back to.
    return PropertiesStore(getPreferencesFile()).getValue(languageKey, "fr");
}

void LanguageManager::saveLanguagePreference(const juce::String& code)
{
    PropertiesStore(getPreferencesFile()).setValue(languageKey, code);
}

juce::String LanguageManager::loadCustomDirectoryPreference()
{
    return PropertiesStore(getPreferencesFile()).getValue(customDirectoryKey);
}

void LanguageManager::saveCustomDirectoryPreference(const juce::String& path)
{
    PropertiesStore(getPreferencesFile()).setValue(customDirectoryKey, path);
}

// Accepts only an absolute path to an existing folder with at least one .xml file directly in it;
// the files are not parsed here. A refused path changes neither the member nor the stored
// preference. The language on show stays until loadLanguage is called again.
bool LanguageManager::setCustomLanguagesDirectory(const juce::String& path)
{
    const auto folder = folderFromText(path);
    if (!folder.isDirectory() || folder.findChildFiles(juce::File::findFiles, false, "*.xml").isEmpty())
        return false;
    customLanguagesDirectory = path;
    saveCustomDirectoryPreference(path);
    return true;
}

void LanguageManager::resetToDefaultDirectory()
{
    // An empty path makes getLanguagesDirectory skip the custom folder. Storing it as well keeps
    // the old folder from returning at the next start. As with setting a folder, nothing is
    // reloaded here.
    customLanguagesDirectory = {};
    saveCustomDirectoryPreference({});
}
