/*
 * Checks how the language manager finds its folder, reads XML language files and falls back when
 * one is missing, by comparing the texts it answers and the lines it adds to its log. Files needed
 * at start up must be written before the manager is built, because its constructor already loads
 * the stored language. The preference lives under a temporary HOME, so a value saved by one
 * manager is read by the next in the same test. newLogLines() moves a shared read position, so
 * calling it and ignoring the result marks where the next check begins.
 */
#include "dialogs/LanguageManager.h"
#include "TempFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name is split into two literals because a hexadecimal escape takes in every hex digit that
// follows: without the break, the "a" of "ais" would become part of the byte before it.
const char* const frenchFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<language code=\"fr\" name=\"Fran\xc3\xa7" "ais\">\n"
                               "  <amp_sim_dialog><entry id=\"title\">Ampli</entry></amp_sim_dialog>\n"
                               "</language>\n";

// A program folder and a working folder of the test's own, and a temporary
// HOME for the preference. The log's lines are read as they grow.
class Languages : public ::testing::Test {
protected:
    LanguageManager::Places places() const { return { juce::File(program.path()), juce::File(work.path()) }; }

    // The messages of the lines written since the last call; each line's
    // time stamp must have the log's form.
    std::vector<std::string> newLogLines()
    {
        // The whole log is read again at each call and logRead skips what earlier calls have
        // returned. The log sits in the program folder, beside the languages folder.
        const auto text = readFile(program.file("language_debug.log"));
        std::vector<std::string> messages;
        // Day, three-letter month, year and twelve-hour time, then " - " and the message. Group 1
        // is the am or pm, so the message is group 2.
        const std::regex line(R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm) - (.*)$)");
        size_t start = logRead;
        // Only lines closed by a line feed are taken; an unfinished one stays for the next call.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::smatch match;
            const std::string one = text.substr(start, end - start);
            EXPECT_TRUE(std::regex_match(one, match, line)) << one;
            // A line that does not match has no groups, so it is returned whole and still shows up
            // in the comparison that follows.
            messages.push_back(match.size() > 2 ? match[2].str() : one);
        }
        logRead = start;
        return messages;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& wanted)
    {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    }

    // Declared first, so HOME already points to the temporary folder when the other members are
    // made.
    TempHome home;
    TempDir program, work;
    size_t logRead = 0;
};

TEST_F(Languages, ConstructorLoadsTheStoredLanguageAndLogsEachStep)
{
    program.write("languages/fr.xml", frenchFile);
    LanguageManager manager(places());
    const auto folder = program.file("languages");
    // The list is compared as a whole, so a missing, extra or reordered line fails. The size
    // counts bytes, while the preview is cut at 200 decoded characters and has its line feeds
    // turned into spaces.
    const std::vector<std::string> expected {
        "=== LanguageManager Constructor START ===",
        "Custom languages path: (none)",
        "Saved language preference: fr",
        "loadLanguage() - Languages directory: " + folder,
        "loadLanguage() - Looking for file: " + folder + "/fr.xml",
        "Loading file: " + folder + "/fr.xml",
        "File read successfully, size: " + std::to_string(std::string(frenchFile).size()) + " bytes",
        "Content preview: " + juce::String(juce::CharPointer_UTF8(frenchFile)).substring(0, 200).replaceCharacter('\n', ' ').toStdString(),
        "Language loaded: Fran\xc3\xa7" "ais (fr)",
        "loadLanguage() result: SUCCESS",
        "SUCCESS: currentXml loaded, language: Fran\xc3\xa7" "ais (fr)",
        "=== LanguageManager Constructor END ===",
    };
    EXPECT_EQ(newLogLines(), expected);
    EXPECT_EQ(manager.getText(LanguageKeys::ampSimTitle), "Ampli");
    EXPECT_TRUE(newLogLines().empty()) << "a found text logs nothing";
}

TEST_F(Languages, AMissingLanguageFallsBackToFrench)
{
    program.write("languages/fr.xml", frenchFile);
    // Stored before the manager exists, so its constructor meets a preference for which there is
    // no file.
    LanguageManager::saveLanguagePreference("de");
    LanguageManager manager(places());
    const auto folder = program.file("languages");
    const auto log = newLogLines();
    EXPECT_TRUE(contains(log, "Saved language preference: de"));
    EXPECT_TRUE(contains(log, "Language file not found: " + folder + "/de.xml"));
    EXPECT_TRUE(contains(log, "Trying fallback: " + folder + "/fr.xml"));
    EXPECT_EQ(manager.getCurrentLanguage(), "fr");
    EXPECT_EQ(manager.getText("amp_sim_dialog", "title"), "Ampli");

    // A fallback file without a code takes the code that was asked for.
    program.write("languages/fr.xml", "<language><amp_sim_dialog><entry id=\"title\">A</entry></amp_sim_dialog></language>");
    // Loading reports success even though the fallback was used. This file gives neither code nor
    // name, so both answer "de".
    ASSERT_TRUE(manager.loadLanguage("de"));
    EXPECT_EQ(manager.getCurrentLanguage(), "de");
    EXPECT_EQ(manager.getCurrentLanguageName(), "de");

    // A code cannot name a file outside the folder.
    work.write("secret.xml", frenchFile);
    // From program/languages this path climbs to the folder that holds both temporary folders and
    // goes down into the working one, where the file really exists. Its title is "Ampli", so the
    // answer "A" proves that it was not read.
    EXPECT_TRUE(manager.loadLanguage("../../" + juce::File(work.path()).getFileName() + "/secret"));
    EXPECT_EQ(manager.getText("amp_sim_dialog", "title"), "A") << "the fallback, not the file outside";
}

TEST_F(Languages, WithoutAnyFileLookUpsAnswerSectionDotIdAndSaySo)
{
    LanguageManager manager(places());
    const auto log = newLogLines();
    // The last place searched is two levels above the program folder, so its file is the one the
    // log names as not found.
    const auto lastCandidate = juce::File(program.path()).getParentDirectory().getParentDirectory().getChildFile("languages");
    EXPECT_TRUE(contains(log, "Language file not found: " + lastCandidate.getChildFile("fr.xml").getFullPathName().toStdString()));
    EXPECT_TRUE(contains(log, "Fallback language file (fr.xml) not found!"));
    EXPECT_TRUE(contains(log, "loadLanguage() result: FAILED"));
    EXPECT_TRUE(contains(log, "WARNING: currentXml is still nullptr after loadLanguage()!"));
    EXPECT_FALSE(manager.hasLanguageLoaded());
    EXPECT_EQ(manager.getText(LanguageKeys::ampSimTitle), "amp_sim_dialog.title");
    // A failed look-up adds one line with the section, the id and the text answered in their
    // place.
    const std::vector<std::string> error { "ERROR: currentXml is nullptr! section='amp_sim_dialog', id='title' -> amp_sim_dialog.title" };
    EXPECT_EQ(newLogLines(), error);
}

TEST_F(Languages, EntriesAreTheFirstOfTheirSectionAndIdWithAllTheirText)
{
    // Several traps in one file: a top-level element that carries the id "title" itself, text
    // split by a nested element, the same id twice, an id differing only in case, and a section
    // name used twice.
    program.write("languages/fr.xml", "<language code=\"fr\" name=\"F\">"
                                      "<title id=\"title\">outside</title>"
                                      "<s><e id=\"t\">A<b>B</b>C</e><e id=\"t\">second</e><e id=\"T\">case</e></s>"
                                      "<s><e id=\"u\">in the second s</e></s></language>");
    LanguageManager manager(places());
    // The nested text is joined in document order, A, B and C, and the second entry with the same
    // id is ignored.
    EXPECT_EQ(manager.getText("s", "t"), "ABC");
    EXPECT_EQ(manager.getText("s", "T"), "case");
    EXPECT_EQ(manager.getText("s", "u"), "s.u") << "only the first section of a name";
    EXPECT_EQ(manager.getText("amp_sim_dialog", "title"), "amp_sim_dialog.title");
}

// The folder: a stored custom folder, then beside the program, then the
// working folder, then two levels above the program.
TEST_F(Languages, TheLanguagesFolderIsFoundInItsOrder)
{
    TempDir custom;
    // Two levels above program/bin/Release is the program folder itself, so the last place
    // searched stays inside the test's own folders.
    const juce::File deep(program.file("bin/Release"));
    ASSERT_TRUE(deep.createDirectory().wasOk());
    const LanguageManager::Places nested { deep, juce::File(work.path()) };

    // Builds a new manager at each call, because the search has to run again after the folders
    // have changed.
    const auto found = [&] { return LanguageManager(nested).getLanguagesDirectory().getFullPathName().toStdString(); };
    EXPECT_EQ(found(), program.file("languages")) << "two levels up, even when missing";
    // The folders are added from the lowest rank to the highest, so each new one has to win over
    // those already there.
    work.write("languages/fr.xml", frenchFile);
    EXPECT_EQ(found(), work.file("languages"));
    program.write("bin/Release/languages/fr.xml", frenchFile);
    EXPECT_EQ(found(), program.file("bin/Release/languages"));

    LanguageManager manager(nested);
    // A refused folder must not be stored. It needs at least one XML file and an absolute path.
    EXPECT_FALSE(manager.setCustomLanguagesDirectory(custom.path())) << "no language file in it";
    EXPECT_FALSE(manager.setCustomLanguagesDirectory("relative/folder"));
    custom.write("en.xml", "<language code=\"en\" name=\"English\"/>");
    ASSERT_TRUE(manager.setCustomLanguagesDirectory(custom.path()));
    EXPECT_EQ(found(), custom.path());
    {
        // The folder is deleted when this block ends, after it was accepted. Its file names no
        // language, so an XML file alone is enough for the folder to pass.
        TempDir gone;
        gone.write("x.xml", "<l/>");
        ASSERT_TRUE(manager.setCustomLanguagesDirectory(gone.path()));
    }
    EXPECT_EQ(found(), program.file("bin/Release/languages")) << "a deleted custom folder: the default search";
    // Only the search passes over the missing folder; the stored choice is kept until it is reset
    // below.
    EXPECT_NE(LanguageManager::loadCustomDirectoryPreference(), "") << "the preference stays";
    manager.resetToDefaultDirectory();
    EXPECT_EQ(LanguageManager::loadCustomDirectoryPreference(), "");
}

// A file that cannot be used leaves the language already loaded; none of
// them holds the start up.
TEST_F(Languages, AnUnusableFileKeepsTheCurrentLanguage)
{
    program.write("languages/fr.xml", frenchFile);
    program.write("languages/broken.xml", "<?xml version=\"1.0\"?><language code=\"b\"><unclosed></language>");
    // A million open elements make 3,000,000 bytes. That must be refused as bad XML and not as too
    // large, and a parser going one call deeper for each element could run out of stack.
    program.write("languages/nested.xml", juce::String::repeatedString("<a>", 1000000).toStdString());
    program.write("languages/empty.xml", "");
    // With no writer on the pipe, a blocking open would hold the program at start up.
    ASSERT_EQ(::mkfifo(program.file("languages/fifo.xml").c_str(), 0600), 0);
    const int fd = ::open(program.file("languages/huge.xml").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length to 5 x 1,048,576 = 5,242,880 bytes without writing any data.
    ASSERT_EQ(::ftruncate(fd, 5 << 20), 0);
    ::close(fd);

    LanguageManager manager(places());
    // Drops the constructor's lines, so that the checks see only what each load logs.
    newLogLines();
    struct Case {
        const char* code;
        std::string logged;
    };
    const auto path = [&](const char* name) { return program.file(std::string("languages/") + name); };
    const Case cases[] = {
        { "broken", "Failed to parse XML: " + path("broken.xml") },
        { "nested", "Failed to parse XML: " + path("nested.xml") },
        { "empty", "Failed to read file (empty content): " + path("empty.xml") },
        { "fifo", "Failed to read file (unreadable): " + path("fifo.xml") },
        { "huge", "Failed to read file (too large): " + path("huge.xml") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // These files exist, so the load fails outright; the French fallback is for a missing file
        // only.
        EXPECT_FALSE(manager.loadLanguage(c.code));
        EXPECT_TRUE(contains(newLogLines(), c.logged));
        EXPECT_EQ(manager.getCurrentLanguage(), "fr");
        EXPECT_EQ(manager.getText(LanguageKeys::ampSimTitle), "Ampli");
    }
}

TEST_F(Languages, AvailableLanguagesComeFromFilesThatNameBoth)
{
    // Two files claim the same code and the later one by name wins, so "xx" is listed as "Second".
    program.write("languages/a.xml", "<l code=\"xx\" name=\"First\"/>");
    program.write("languages/b.xml", "<l code=\"xx\" name=\"Second\"/>");
    program.write("languages/c.xml", "<l code=\"yy\"/>");
    program.write("languages/d.xml", "not xml");
    program.write("languages/fr.xml", frenchFile);
    LanguageManager manager(places());
    newLogLines();
    const std::map<juce::String, juce::String> expected { { "fr", juce::CharPointer_UTF8("Fran\xc3\xa7" "ais") }, { "xx", "Second" } };
    EXPECT_EQ(manager.getAvailableLanguages(), expected);
    const auto log = newLogLines();
    EXPECT_EQ(log.front(), "=== getAvailableLanguages() START ===");
    // The count includes the file without a name and the one that is not XML, although neither
    // gets into the result.
    EXPECT_TRUE(contains(log, "Found 5 XML files in directory"));
    EXPECT_TRUE(contains(log, "  ERROR: Missing code or name attribute"));
    EXPECT_TRUE(contains(log, "  ERROR: Failed to parse XML"));
    EXPECT_EQ(log.back(), "=== getAvailableLanguages() END ===");
    // Loading goes by the file's name, "c", and not by the code "yy" inside it.
    EXPECT_TRUE(manager.loadLanguage("c")) << "a file without a name still loads";
}

TEST_F(Languages, PreferenceIsFrenchUntilOneIsStoredInAPropertiesFile)
{
    EXPECT_EQ(LanguageManager::loadLanguagePreference(), "fr");
    LanguageManager::saveLanguagePreference("en");
    EXPECT_EQ(LanguageManager::loadLanguagePreference(), "en");
    LanguageManager::saveLanguagePreference("");
    EXPECT_EQ(LanguageManager::loadLanguagePreference(), "") << "an empty text stored stays empty";
    const auto file = LanguageManager::getPreferencesFile();
    EXPECT_EQ(file.getFullPathName().toStdString(), home.home() + "/.config/CorvantheUI.settings");
    // Opened with JUCE's own class as a second reader, which proves that the stored file really
    // has the properties format.
    juce::PropertiesFile juceReads(file, juce::PropertiesFile::Options());
    EXPECT_TRUE(juceReads.containsKey("language"));
}

// Writing the log may fail (an installed program's folder is read-only): the
// manager works on regardless.
TEST_F(Languages, AnUnwritableLogIsNotFatal)
{
    program.write("languages/fr.xml", frenchFile);
    // A pipe without a reader stands in the log's place: a blocking open for writing would never
    // return, so building the manager at all is part of the check.
    ASSERT_EQ(::mkfifo(program.file("language_debug.log").c_str(), 0600), 0);
    LanguageManager manager(places());
    EXPECT_EQ(manager.getText(LanguageKeys::ampSimTitle), "Ampli");
}

// Our own files, as the build ships them: every key the application looks up,
// in both languages, and nothing else.
TEST_F(Languages, OurFilesHoldEveryKeyInBothLanguages)
{
    const juce::File shipped = shippedLanguagesFolder(), installed(program.file("languages"));
    ASSERT_TRUE(installed.createDirectory().wasOk());
    for (const char* name : { "fr.xml", "en.xml" })
        ASSERT_TRUE(shipped.getChildFile(name).copyFileTo(installed.getChildFile(name)));
    LanguageManager manager(places());
    EXPECT_EQ(manager.getCurrentLanguage(), "fr") << "French when nothing is stored";
    // Taken before the switch, because the same manager answers in English afterwards.
    const auto french = manager.getText(LanguageKeys::ampSimTitle);
    ASSERT_TRUE(manager.loadLanguage("en"));
    EXPECT_EQ(manager.getCurrentLanguage(), "en");
    EXPECT_NE(manager.getText(LanguageKeys::ampSimTitle), french) << "switching changes the amplifier window's title";
    EXPECT_EQ(manager.getText(LanguageKeys::ampSimTitle), "Amp & Cabinet Simulation");

    for (const char* code : { "fr", "en" }) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(manager.loadLanguage(code));
        for (const auto& key : LanguageKeys::all) {
            SCOPED_TRACE(std::string(key.section) + "." + key.id);
            // A missing entry answers "section.id", so getting that text back means the file lacks
            // the key.
            EXPECT_NE(manager.getText(key), juce::String(key.section) + "." + key.id);
            EXPECT_TRUE(manager.getText(key).isNotEmpty());
            // The English file keeps the dialogs' own English texts.
            if (key.builtIn != nullptr && juce::String(code) == "en") {
                EXPECT_EQ(manager.getText(key), juce::String::fromUTF8(key.builtIn));
            }
        }
        // The check in the other direction: the file is parsed without a manager and each entry is
        // looked up in the table of keys. The loop above finds keys without a text, this one texts
        // without a key.
        const auto document = LanguageManager::parseLanguageText(shipped.getChildFile(juce::String(code) + ".xml").loadFileAsString());
        ASSERT_NE(document, nullptr);
        for (const auto* section : document->getChildIterator())
            for (const auto* entry : section->getChildIterator()) {
                const auto id = entry->getStringAttribute("id");
                // Section and id must match in the same key; the same id in another section does
                // not count.
                const bool known = std::any_of(std::begin(LanguageKeys::all), std::end(LanguageKeys::all), [&](const LanguageKey& k) {
                    return section->getTagName() == k.section && id == k.id;
                });
                EXPECT_TRUE(known) << section->getTagName() << "." << id << " is looked up nowhere";
            }
    }
}

} // namespace
