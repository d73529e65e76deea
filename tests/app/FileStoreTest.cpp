/*
 * Runs the file layer against real files in throwaway folders and homes, since links, FIFOs,
 * locks, modes and killed processes can't be shown in memory. Reads are capped and end in a
 * status, and the parsers take a text whole or refuse it. Writes go through a hidden temporary
 * file beside the target that is renamed over it, so several tests look for that file by its name:
 * a dot, the target's name, a dot and six characters. What a killed save leaves is removed by the
 * next access in the per-user folder, or elsewhere by the next SaveJournal opened on the same
 * journal file. GuardedFile sits on top and has to load before it saves, because the load decides
 * whether the file on disk is set aside first.
 */
#include "common/FileStore.h"
#include "KilledSave.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only names the file and creates nothing, so tests also use it for targets that have to be
// absent.
juce::File fileIn(const TempDir& dir, const char* name) { return juce::File(dir.file(name)); }

TEST(FileStoreRead, RefusesWhatIsNotASmallRegularFile)
{
    TempDir dir;
    dir.write("small.txt", "hello");
    // One byte over the cap of 100 that the reads below pass, so the refusal is tested right at
    // the limit.
    dir.write("big.txt", std::string(101, 'x'));
    dir.write("folder/inside.txt", "x");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        juce::File file;
        FileStore::ReadStatus expected;
    };
    // The path below small.txt runs through a regular file, which the system reports differently
    // from an absent name; both have to count as missing, not as unreadable. The FIFO and the
    // device do exist, so they are unreadable.
    const Case cases[] = {
        { "regular", fileIn(dir, "small.txt"), FileStore::ReadStatus::ok },
        { "missing", fileIn(dir, "absent.txt"), FileStore::ReadStatus::missing },
        { "missing folder", fileIn(dir, "small.txt/below"), FileStore::ReadStatus::missing },
        { "over the cap", fileIn(dir, "big.txt"), FileStore::ReadStatus::tooLarge },
        { "folder", fileIn(dir, "folder"), FileStore::ReadStatus::unreadable },
        // Neither may block or flood the reader.
        { "fifo without writer", fileIn(dir, "fifo"), FileStore::ReadStatus::unreadable },
        { "endless device", juce::File("/dev/zero"), FileStore::ReadStatus::unreadable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = FileStore::read(c.file, 100);
        EXPECT_EQ(result.status, c.expected) << result.error;
        // A refused read has to name the file in its error, because that text is what a user gets
        // to see when a file is turned down.
        if (c.expected == FileStore::ReadStatus::ok)
            EXPECT_EQ(result.text(), juce::String("hello"));
        else
            EXPECT_TRUE(result.error.contains(c.file.getFullPathName()));
    }
}

TEST(FileStoreRead, JsonMustBeAnObjectAndXmlMustParse)
{
    TempDir dir;
    dir.write("array.json", "[1, 2]");
    dir.write("object.json", "{\"a\": 1}");
    dir.write("broken.json", "{\"a\": ");
    dir.write("broken.xml", "<root><unclosed></root>");
    // Each call below overwrites this one variable, so it has to be checked before the next call.
    // A void result alone doesn't say whether the file was absent, too large or malformed.
    FileStore::ReadStatus status;

    // The array is valid JSON, yet callers look up properties by name, so anything but an object
    // at the top counts as malformed.
    EXPECT_TRUE(FileStore::readJsonObject(fileIn(dir, "array.json"), 100, status).isVoid());
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
    EXPECT_TRUE(FileStore::readJsonObject(fileIn(dir, "broken.json"), 100, status).isVoid());
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
    EXPECT_EQ((int) FileStore::readJsonObject(fileIn(dir, "object.json"), 100, status)["a"], 1);
    EXPECT_EQ(status, FileStore::ReadStatus::ok);
    EXPECT_EQ(FileStore::readXml(fileIn(dir, "broken.xml"), 100, status), nullptr);
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
}

// A string of JUCE's ends at a zero byte, so whatever a file holds past one
// would go unread and unsaid: such a file is no object, whatever comes first.
TEST(FileStoreRead, AnObjectIsTheWholeFilePastAZeroByteToo)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after a zero; a plain literal turned into a std::string would
    // end at the first one and every case would shrink to its harmless beginning. The space after
    // the zero in the last case also keeps the digit 1 from joining the octal escape.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "broken line after a zero", "{\"a\": 1}\n\0{\"a\": \n"s },
        { "second object after a zero", "{\"a\": 1}\0{\"a\": 2}"s },
        { "a lone zero at the end", "{\"a\": 1}\0"s },
        { "a zero inside the object", "{\"a\": \0 1}"s },
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = fileIn(dir, "joined.json");
        // Written by length, since a text call would stop at the zero byte.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        FileStore::ReadStatus status;
        EXPECT_TRUE(FileStore::readJsonObject(file, 100, status).isVoid());
        EXPECT_EQ(status, FileStore::ReadStatus::malformed);
        juce::String whyNot;
        // The overload that takes a read result still knows the bytes of the file, so it can tell
        // a zero byte from other damage. The juce::String overload used in the parse tests gets a
        // text that already ends there.
        EXPECT_TRUE(FileStore::parseJsonObject(FileStore::read(file, 100), whyNot).isVoid());
        EXPECT_EQ(whyNot, "it holds a zero byte");
    }
}

// JUCE's parsers recurse per level: such texts are refused whole, ordinary
// ones pass.
TEST(FileStoreParse, RefusesTextsThatWouldOverflowJucesParsers)
{
    struct Case {
        const char* name;
        juce::String json;
        bool accepted;
    };
    // The outer object is a level too: 63 arrays inside it make 64 levels, the deepest accepted,
    // and 64 arrays make 65. The million brackets are never closed and would be refused by any
    // parser; what counts there is that the refusal comes before the recursion has used up the
    // stack.
    const Case jsonCases[] = {
        { "plain object", "{\"a\": [1, {\"b\": -2.5e-3}]}", true },
        { "64 levels", "{\"a\":" + juce::String::repeatedString("[", 63) + juce::String::repeatedString("]", 63) + "}", true },
        { "65 levels", "{\"a\":" + juce::String::repeatedString("[", 64) + juce::String::repeatedString("]", 64) + "}", false },
        { "a million levels", "{\"a\":" + juce::String::repeatedString("[", 1000000), false },
        { "brackets inside strings", "{\"a\": \"" + juce::String::repeatedString("[{", 1000) + "\\\"\"}", true },
        { "18-digit integer", "{\"a\": 999999999999999999}", true },
        { "leading zeros do not count", "{\"a\": 0000000000000000000001}", true },
        // JUCE reads the quote as a digit and then the twenty 4s.
        { "minus before a string", "{\"a\": -\"44444444444444444444\"}", false },
        { "minus, space, number", "{\"a\": - 5}", true },
        { "long fraction", "{\"a\": 0.99999999999999999999999999}", true },
        { "9-digit exponent", "{\"a\": 1e-999999999}", true },
        { "array at the top", "[1, 2]", false },
        { "UTF-8 text", juce::String::fromUTF8("{\"name\": \"Fran\xc3\xa7" "ais \xf0\x9f\x8e\xb9\"}"), true },
        // JUCE would read the stray bytes as twenty 7s.
        { "stray continuation bytes", juce::String::fromUTF8("{\"a\": \xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7\xb7}"), false },
        // An overlong '[' that JUCE decodes as one.
        { "overlong form", juce::String::fromUTF8("{\"a\": \xc1\x9b}"), false },
        { "surrogate", juce::String::fromUTF8("{\"a\": \"\xed\xa0\x80\"}"), false },
        { "truncated sequence", juce::String::fromUTF8("{\"a\": \"\xe2\x82\"}"), false },
    };
    for (const auto& c : jsonCases) {
        SCOPED_TRACE(c.name);
        // getDynamicObject is null for a void result and for an array alike, so accepted means
        // that an object came back.
        EXPECT_EQ(FileStore::parseJsonObject(c.json).getDynamicObject() != nullptr, c.accepted);
    }


    struct XmlCase {
        const char* name;
        juce::String xml;
        bool accepted;
    };
    // Each level carries an attribute, and a space stands before the closing bracket of its end
    // tag, which XML allows. The depth count therefore has to recognise tags that aren't in their
    // shortest form.
    const auto nested = [](int levels) {
        return juce::String::repeatedString("<a x=\"1\">", levels) + juce::String::repeatedString("</a >", levels);
    };
    // JUCE's own output has to pass, or settings it saved could not be loaded again. The values
    // hold quotes, angle brackets, an ampersand and a line end so that the text is full of the
    // escapes JUCE writes.
    juce::XmlElement written("PROPERTIES");
    for (int i = 0; i < 100; ++i) {
        auto* value = written.createNewChildElement("VALUE");
        value->setAttribute("name", "key" + juce::String(i));
        value->setAttribute("val", "<\"quoted\" & 'odd'>\n");
    }
    written.createNewChildElement("TEXT")->addTextElement("a < b & c");
    // Depth is counted by elements alone, so the hundred openings in the comment and the hundred
    // in the CDATA section add nothing to it. The literals with the empty instructions are split
    // because a question mark pair followed by a closing bracket is a trigraph where trigraphs are
    // enabled, and would turn into a brace.
    const XmlCase xmlCases[] = {
        { "what JUCE writes", written.toString(), true },
        { "64 levels", "<?xml version=\"1.0\"?>" + nested(64), true },
        { "65 levels", nested(65), false },
        { "a million levels", juce::String::repeatedString("<a>", 1000000), false },
        { "markup in comments and CDATA", "<r a='&lt;b&gt;'><!-- " + juce::String::repeatedString("<c>", 100)
              + " --><![CDATA[" + juce::String::repeatedString("<d>", 100) + "]]>&#233;&#x41;&amp;</r>", true },
        { "a lead byte at the very end", juce::String::fromUTF8("<r>\n</r\xf0"), false },
        { "declaration and instructions before the root", "<?xml version=\"1.0\"?><?style x?><!-- c --><r/> trailing", true },
        // JUCE's parser would never return from these.
        { "instruction followed by text inside an element", "<r><?x?>text</r>", false },
        { "instruction after a broken element", "<?" "?><-><?" "?>e", false },
        { "a comment opens after its four characters", "<r><!-->></r><a><?x?>text</a> -->", false },
        { "document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false },
        { "mismatched end tag", "<r><a></b></r>", false },
        { "unquoted attribute", "<r a=1/>", false },
        { "bare ampersand", "<r>a & b</r>", false },
    };
    for (const auto& c : xmlCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileStore::parseXml(c.xml) != nullptr, c.accepted);
    }
}

// An object is read only as the whole text: JUCE's parser stops after the
// first one and would drop whatever follows unsaid.
TEST(FileStoreParse, AnObjectIsTheWholeTextOrNothing)
{
    // Braces only count outside strings, and a backslash hides the quote after it. In the case
    // with a brace too many, the second closing brace ends the object and the third is what
    // follows it. Single quotes are accepted as string delimiters too, as the third case shows.
    const struct {
        const char* name;
        const char* json;
        bool accepted;
    } cases[] = {
        { "object alone", "{\"a\": 1}", true },
        { "white space around", " \r\n\t{\"a\": 1} \r\n\t\n", true },
        { "brackets in strings", "{\"a\": \"}]\", \"b\": '{'}\n", true },
        { "escaped quote", "{\"a\": \"\\\"}\"}", true },
        { "two objects", "{\"a\": 1}{\"a\": 2}", false },
        { "two lines", "{\"a\": 1}\n{\"a\": 2}\n", false },
        { "good line, broken line", "{\"a\": 1}\n{\"a\": \n", false },
        { "a word after", "{\"a\": 1} x", false },
        { "a closing brace too many", "{\"a\": {}}}", false },
        { "after a brace in a string", "{\"a\": \"}\"} ]", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::String whyNot;
        EXPECT_EQ(FileStore::parseJsonObject(c.json, whyNot).getDynamicObject() != nullptr, c.accepted);
        // The reason has to be empty on success, so a caller can't report a stale one. Every
        // refused case here holds a complete first object, which is why they all share one reason.
        EXPECT_EQ(whyNot, c.accepted ? juce::String() : juce::String("more follows its first object"));
    }
}

// JUCE's JSON number reader overflows on long literals; they are read as the
// number they write (for the reader to clamp), and the rest of the text whole.
TEST(FileStoreParse, LongNumbersReadAsTheirValue)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The exponent and the digits have to be weighed together: 12345678901234567890e-15 is about
    // 12345.68 although its digits alone are too long for JUCE. A zero stays zero under a huge
    // exponent, and a value beyond the range of a double becomes an infinity of its sign, not a
    // wrapped number.
    const std::pair<const char*, double> cases[] = {
        { "9999999999999999999", 9999999999999999999.0 },
        { "18446744073709551619", 18446744073709551619.0 },
        { "-9999999999999999999.5", -9999999999999999999.5 },
        { "- 123456789012345678901234567890", -123456789012345678901234567890.0 },
        { "12345678901234567890e-15", 12345.678901234567890 },
        { "0000000000000000000000000000012", 12 },
        { "1E+9999999999", infinity },
        { "-1e99999999999999999999", -infinity },
        { "1e-9999999999", 0 },
        { "0.000e99999999999", 0 },
        { "123456789012345678901234567890e99999999999999", infinity },
    };
    for (const auto& [literal, expected] : cases) {
        SCOPED_TRACE(literal);
        // The literal stands between an ordinary number and a string that looks like two long
        // numbers. If the treatment of long literals shifted or rewrote anything beside its
        // target, one of these two neighbours would change.
        const auto value = FileStore::parseJsonObject(juce::String("{\"before\": 7, \"a\": ") + literal
                                                      + ", \"text\": \"12345678901234567890123 e99999999999\"}");
        ASSERT_NE(value.getDynamicObject(), nullptr);
        EXPECT_DOUBLE_EQ(static_cast<double>(value["a"]), expected);
        EXPECT_EQ(static_cast<int>(value["before"]), 7);
        EXPECT_EQ(value["text"].toString(), "12345678901234567890123 e99999999999") << "strings are kept as written";
    }
    // The long number is the middle element, so the object after it is still found at index 2 only
    // if the array keeps its elements and their order.
    EXPECT_EQ(FileStore::parseJsonObject("{\"a\": [1, 99999999999999999999999, {\"b\": true}]}")["a"][2]["b"], juce::var(true));
    // The long number is readable by itself, but the array and the object are left open; handling
    // the number must not make a broken text acceptable.
    EXPECT_TRUE(FileStore::parseJsonObject("{\"a\": 99999999999999999999999").isVoid()) << "still must parse";
}

// JUCE writes a character beyond U+FFFF as a surrogate pair of escapes and
// would read the pair back as two broken characters.
TEST(FileStoreParse, CharactersBeyondTheBasicPlaneSurviveARoundTrip)
{
    // These four bytes are U+1F3B9, which JSON escapes write as the pair d83c and dfb9. Joining
    // the two has to give back the four bytes and not two characters of three bytes each.
    const auto keyboard = juce::String::fromUTF8("Rotor \xf0\x9f\x8e\xb9");
    auto* object = new juce::DynamicObject();
    object->setProperty("name", keyboard);
    // In memory this is a backslash followed by plain letters, and JSON doubles the backslash. A
    // search for surrogate escapes that didn't count backslashes would find a pair here and turn
    // the user's text into a symbol.
    object->setProperty("escaped", "\\ud83c\\udfb9 and \\u00e9");
    // The var takes over the reference-counted object and, being a temporary, releases it at the
    // end of this statement, so object must not be used below.
    const auto text = juce::JSON::toString(juce::var(object), true);
    const auto read = FileStore::parseJsonObject(text + " ");
    EXPECT_EQ(read["name"].toString(), keyboard) << text;
    EXPECT_EQ(read["escaped"].toString(), "\\ud83c\\udfb9 and \\u00e9") << "escaped backslashes stay text";
    // Half a pair stands for no character, so U+FFFD takes its place and the exclamation mark
    // after it is kept.
    EXPECT_EQ(FileStore::parseJsonObject("{\"a\": \"\\ud83c!\"}")["a"].toString(), juce::String::fromUTF8("\xef\xbf\xbd!"))
        << "a lone surrogate is replaced";
}

TEST(FileStoreAppend, AddsToARegularFileAndRefusesOthers)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const auto log = fileIn(dir, "log.txt");
    // The first append creates the file and the second has to find its end, so the order of the
    // two lines proves both.
    ASSERT_TRUE(FileStore::appendText(log, "one\n").wasOk());
    ASSERT_TRUE(FileStore::appendText(log, "two\n").wasOk());
    EXPECT_EQ(readFile(dir.file("log.txt")), "one\ntwo\n");
    EXPECT_TRUE(FileStore::appendText(fileIn(dir, "fifo"), "x").failed()) << "a FIFO without reader must not block";
    // Appending doesn't create folders, unlike a save through GuardedFile, which does.
    EXPECT_TRUE(FileStore::appendText(fileIn(dir, "absent/log.txt"), "x").failed());
}

TEST(FileStoreRead, TextNeverHoldsABrokenSequence)
{
    TempDir dir;
    // A truncated sequence at the end, a stray continuation byte and a
    // byte-order mark: JUCE's string functions read past a broken sequence.
    dir.write("broken.txt", "\xef\xbb\xbf" "caf\xe9 \xb7 na\xc3\xafve \xe2\x82");
    // Valid UTF-8 stays as it is and only loses its byte-order mark. The literals are split
    // because a hexadecimal escape takes in every hexadecimal digit that follows, so the letters
    // of the word after it would be read as part of the byte.
    dir.write("fine.txt", "\xef\xbb\xbf" "na\xc3\xafve");
    // One broken sequence makes the whole text be read as Windows-1252, where the byte e9 is an
    // accented e, or c3 a9 in UTF-8. The result has to be valid however damaged the input is,
    // since later string calls rely on it.
    const auto broken = FileStore::read(fileIn(dir, "broken.txt"), 100).text();
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(broken.toRawUTF8(), (int) broken.getNumBytesAsUTF8()));
    EXPECT_TRUE(broken.startsWith(juce::String::fromUTF8("caf\xc3\xa9"))) << "read as Windows-1252";
    EXPECT_EQ(FileStore::read(fileIn(dir, "fine.txt"), 100).text(), juce::String::fromUTF8("na\xc3\xafve"));
}

TEST(FileStoreWrite, ReplacesWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto target = fileIn(dir, "settings.xml");
    // The old text is longer than the new one, so a write in place without cutting the file would
    // show as a leftover tail.
    dir.write("settings.xml", "old contents that are longer");
    ::chmod(dir.file("settings.xml").c_str(), 0600);

    ASSERT_TRUE(FileStore::writeText(target, "new").wasOk());
    EXPECT_EQ(readFile(dir.file("settings.xml")), "new");
    // Two counts are needed because temporary files are hidden: this one expects settings.xml
    // alone among the visible entries, and the next expects no hidden file at all.
    EXPECT_EQ(juce::File(dir.path()).getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(juce::File(dir.path()).getNumberOfChildFiles(juce::File::findFiles, ".*"), 0);
    struct stat info {};
    ::stat(dir.file("settings.xml").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "an existing file keeps its permissions";

    const auto json = juce::JSON::parse("{\"name\": \"x\", \"level\": 0.1}");
    ASSERT_TRUE(FileStore::writeJson(fileIn(dir, "one.json"), json).wasOk());
    const auto written = readFile(dir.file("one.json"));
    // JSON is written on a single line, without even a line end after it.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_NE(static_cast<unsigned char>(written[0]), 0xEF) << "no byte-order mark";
}

TEST(FileStoreWrite, OwnerOnlyHoldsForNewAndExistingFiles)
{
    TempDir dir;
    dir.write("old.png", "readable by all");
    ::chmod(dir.file("old.png").c_str(), 0644);
    // An ordinary write keeps the mode of the file it replaces, as the test before shows.
    // ownerOnly has to override that: the old file starts at 0644 and must end at 0600, just as
    // the new one does.
    for (const char* name : { "old.png", "new.png" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FileStore::write(fileIn(dir, name), "secret", 6, FileStore::Permissions::ownerOnly).wasOk());
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(dir.file(name)), "secret");
    }
}

// A new file is 0644 whatever stood at its place; a regular file it replaces
// keeps its read and write bits only.
TEST(FileStoreWrite, ANewFileIsReadableByAllWhateverItReplaces)
{
    TempDir dir;
    // What stands at the target before the save, with which mode, and the mode expected
    // afterwards; beforeMode isn't used when nothing stands there.
    struct Case {
        const char* name;
        enum { nothing, file, folder } before;
        mode_t beforeMode, expected;
    };
    // The kept mode is the old one masked with 0666: 0755 gives 0644, and 04640 gives 0640 without
    // the set-id bit. A folder's mode is not carried over, so even a private one at 0700 leads to
    // 0644.
    const Case cases[] = {
        { "new", Case::nothing, 0, 0644 },
        { "over a private file", Case::file, 0600, 0600 },
        { "over a group file", Case::file, 0660, 0660 },
        { "over an executable", Case::file, 0755, 0644 },
        { "over a set-id file", Case::file, 04640, 0640 },
        { "over a folder", Case::folder, 0755, 0644 },
        { "over a private folder", Case::folder, 0700, 0644 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a target of its own, so no mode or kept copy from an earlier case can
        // leak into the next.
        const auto target = fileIn(dir, (std::string("lists/") + c.name + ".json").c_str());
        ASSERT_TRUE(target.getParentDirectory().createDirectory().wasOk());
        if (c.before == Case::file) {
            ASSERT_TRUE(target.replaceWithText("{\"old\": 1}"));
        } else if (c.before == Case::folder) {
            ASSERT_TRUE(target.createDirectory().wasOk());
        }
        if (c.before != Case::nothing) {
            // Set explicitly, because the mode a new file or folder gets depends on the umask of
            // whoever runs the tests.
            ASSERT_EQ(::chmod(target.getFullPathName().toRawUTF8(), c.beforeMode), 0);
        }
        // A folder where a list should be does not load, so its first save moves it aside.
        GuardedFile list(target, 1024);
        // The result is dropped on purpose: the load is what tells list that a folder stands in
        // the way. A plain FileStore write refuses to replace a folder.
        list.loadJsonObject();
        ASSERT_TRUE(list.save("{}").wasOk());
        struct stat info {};
        // lstat doesn't follow links, so a link left at the target would fail the check below. The
        // mask 07777 also takes in the set-id and sticky bits, which 0777 would hide.
        ASSERT_EQ(::lstat(target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
}

TEST(FileStoreWrite, FailsWithoutTouchingTheTarget)
{
    TempDir dir;
    dir.write("folder/keep.txt", "x");
    // FileStore doesn't create the missing folder, so this fails before there is anything to clean
    // up.
    const auto missingFolder = FileStore::writeText(fileIn(dir, "absent/settings.xml"), "x");
    EXPECT_TRUE(missingFolder.failed());
    // A folder is never replaced by a direct write, and the file inside it has to survive the
    // attempt.
    const auto overFolder = FileStore::writeText(fileIn(dir, "folder"), "x");
    EXPECT_TRUE(overFolder.failed());
    EXPECT_TRUE(juce::File(dir.file("folder/keep.txt")).existsAsFile());
}

// A link stays a link: the file it leads to is replaced, beside itself.
TEST(FileStoreWrite, ALinkedFileIsWrittenWhereTheLinkLeads)
{
    TempDir dir;
    dir.write("sync/real.json", "old");
    // Written only so that the config folder exists for the links below.
    dir.write("config/.keep", "");
    ::chmod(dir.file("sync/real.json").c_str(), 0640);
    // Relative links are resolved from the folder the link lies in, here config. The chain goes
    // from linked.json over hop.json to sync/real.json, while dangling.json leads to a file that
    // doesn't exist yet and loop.json leads to itself.
    ASSERT_EQ(::symlink("../sync/real.json", dir.file("config/hop.json").c_str()), 0);
    ASSERT_EQ(::symlink("hop.json", dir.file("config/linked.json").c_str()), 0);
    ASSERT_EQ(::symlink("../sync/new.json", dir.file("config/dangling.json").c_str()), 0);
    ASSERT_EQ(::symlink("loop.json", dir.file("config/loop.json").c_str()), 0);

    // Both hops have to be followed before the rename; renaming onto the first name would replace
    // the link by a file and leave real.json with its old text.
    ASSERT_TRUE(FileStore::writeText(fileIn(dir, "config/linked.json"), "new").wasOk());
    EXPECT_TRUE(fileIn(dir, "config/linked.json").isSymbolicLink());
    EXPECT_TRUE(fileIn(dir, "config/hop.json").isSymbolicLink());
    EXPECT_EQ(readFile(dir.file("sync/real.json")), "new");
    struct stat info {};
    ::stat(dir.file("sync/real.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the linked file keeps its permissions";

    // A missing file at the end of a link is no error: it is created where the link points, and
    // the link stays.
    ASSERT_TRUE(FileStore::writeText(fileIn(dir, "config/dangling.json"), "made").wasOk());
    EXPECT_TRUE(fileIn(dir, "config/dangling.json").isSymbolicLink());
    EXPECT_EQ(readFile(dir.file("sync/new.json")), "made");

    // A link to itself never reaches a file, so the write has to give up with an error instead of
    // following it forever.
    EXPECT_TRUE(FileStore::writeText(fileIn(dir, "config/loop.json"), "x").failed());
    // Both folders are searched, as a temporary file could have been put beside the link or beside
    // the real file. The pattern asks for a second dot and six characters, so .keep doesn't match.
    for (const char* folder : { "config", "sync" })
        EXPECT_EQ(fileIn(dir, folder).getNumberOfChildFiles(juce::File::findFiles, ".*.??????"), 0)
            << folder << ": no temporary file left";
}

// A write cut short (a kill between the temporary file and the rename) leaves
// a complete hidden copy. In the per-user folder the next read or write of
// that file removes it, and nothing else: not another file's, not a link (nor
// what it leads to), not one a writer still holds. Beside a file the user
// named, the same names may be the user's own: nothing there is touched.
TEST(FileStoreLeftovers, TheNextReadOrWriteInThePerUserFolderRemovesThem)
{
    TempHome home;
    const auto perUser = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    // A hard stop: if the per-user folder were not inside the temporary home, the rest would
    // create and delete files in the real one.
    ASSERT_TRUE(perUser.getFullPathName().startsWith(juce::String(home.home())));
    const auto presets = perUser.getChildFile("CorvantheDirty/presets");
    const auto documents = juce::File(home.home()).getChildFile("Documents");
    const auto& dir = home.tree();
    dir.write("elsewhere/target", "not ours to remove");
    // Makes a file that looks like one from an interrupted save, and returns it. EXPECT is used
    // because the ASSERT macros return without a value and can't stand in a function that returns
    // one.
    const auto leftover = [](const juce::File& folder, const char* name) {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText("an interrupted save"));
        ::chmod(file.getFullPathName().toRawUTF8(), 0600);
        return file;
    };
    // Near misses that every round has to keep: another file's name, a suffix of five characters,
    // a suffix with a hyphen, and a name without the leading dot.
    const auto keptAlone = [&](const juce::File& folder) {
        std::vector<juce::File> files {
            leftover(folder, ".Upper_BankA.pres.2Zostg"),   // another file's
            leftover(folder, ".Lower_BankA.pres.2Zost"),    // not our pattern
            leftover(folder, ".Lower_BankA.pres.2Zos-g"),
            leftover(folder, "Lower_BankA.pres.bad"),
        };
        // This name fits the pattern fully, so only its being a link can save it. Its target is
        // checked too, in case a removal followed the link.
        const auto link = folder.getChildFile(".Lower_BankA.pres.Lnk123");
        ::symlink(dir.file("elsewhere/target").c_str(), link.getFullPathName().toRawUTF8());
        files.push_back(link);
        return files;
    };

    for (const auto& folder : { presets, documents }) {
        ASSERT_TRUE(folder.createDirectory().wasOk());
        // Decides what is expected of the cutShort files: gone in the per-user folder, still there
        // in Documents, where nothing tells them from the user's own files.
        const bool isPerUser = folder == presets;
        const auto file = folder.getChildFile("Lower_BankA.pres");
        ASSERT_TRUE(file.replaceWithText("the file"));
        for (const bool reading : { true, false }) {
            SCOPED_TRACE(folder.getFileName() + (reading ? " read" : " write"));
            const auto others = keptAlone(folder);
            // The braces make an initializer_list whose files can be looped over below; both names
            // fit Lower_BankA.pres exactly, so one access has to remove more than one leftover.
            const auto cutShort = { leftover(folder, ".Lower_BankA.pres.2Zostg"),
                                    leftover(folder, ".Lower_BankA.pres.QX09ab") };
            // A save in progress holds its temporary file locked.
            const auto live = leftover(folder, ".Lower_BankA.pres.LiVe00");
            // A flock lock belongs to the open file description, so the lock taken here counts as
            // held even for another open in this same process. No second process is needed to play
            // the writer.
            const int held = ::open(live.getFullPathName().toRawUTF8(), O_RDONLY);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);

            if (reading)
                EXPECT_EQ(FileStore::read(file, 100).text(), juce::String("the file"));
            else
                ASSERT_TRUE(FileStore::writeText(file, "the file").wasOk());

            for (const auto& named : cutShort)
                EXPECT_EQ(named.existsAsFile(), !isPerUser) << named.getFileName();
            for (const auto& kept : others)
                EXPECT_TRUE(FileStore::isPresent(kept)) << kept.getFileName();
            EXPECT_TRUE(live.existsAsFile()) << "a writer still holds it";
            EXPECT_EQ(readFile(dir.file("elsewhere/target")), "not ours to remove");
            ::close(held);
            // The same names are planted again in the next round, and most of them are meant to
            // survive, so they have to be removed here for each round to start alike.
            for (auto& f : others)
                f.deleteFile();
            for (auto& f : cutShort)
                f.deleteFile();
            live.deleteFile();
        }
    }
}

// Names a user may give that look like the temporary files of our saves.
const char* const plantedNames[] = {
    ".take-0.mid.backup", ".Bach.mid.Fugue1", ".take-1.mid.Ab12Cd", ".x.mid.000000", ".rot-1.les.Ab12Cd",
    ".rot-1.les.QX09ab", ".bank-1.pres.Ab12Cd", ".Bank_A.pres.zzzzzz", ".take-1.mid", ".take-1.mid.Ab12C",
    "take-1.mid.Ab12Cd", ".mid.Ab12Cd", ".les.000000", ".pres.Ab12Cd", ".take-1.MID.Ab12Cd", ".snapshot.cvn.Ab12Cd",
};

// Puts down every planted name with a known text, which the tests read back to see that the file
// was neither removed nor rewritten. The mode is 0600, so the mode can't give these files away as
// the user's.
std::vector<juce::File> plantUserFiles(const juce::File& folder)
{
    std::vector<juce::File> planted;
    for (const char* name : plantedNames) {
        planted.push_back(folder.getChildFile(name));
        EXPECT_TRUE(planted.back().replaceWithText("the user's own"));
        ::chmod(planted.back().getFullPathName().toRawUTF8(), 0600);
    }
    return planted;
}

// The temporary files of saves of target: those of their shape that no one planted.
juce::Array<juce::File> temporariesIn(const juce::File& folder, const char* target)
{
    auto found = folder.findChildFiles(juce::File::findFiles, false, juce::String(".") + target + ".??????");
    // Some planted names fit the pattern too: .bank-1.pres.Ab12Cd looks just like a temporary file
    // for bank-1.pres. Without this step it would be counted as one, and the checks for exactly
    // one or none would fail.
    found.removeIf([](const juce::File& file) {
        return std::find_if(std::begin(plantedNames), std::end(plantedNames),
                            [&](const char* name) { return file.getFileName() == name; })
               != std::end(plantedNames);
    });
    return found;
}

// A kill during a save into a folder the user chose leaves its temporary
// file; the journal open at the time names it, and the next journal opened
// on that file removes exactly that, at every start, whatever the user
// keeps there under names of the same shape.
TEST(FileStoreSaveJournal, RemovesWhatKilledSavesLeftAndNothingTheUserMade)
{
    TempHome home;
    const auto documents = juce::File(home.home()).getChildFile("Documents");
    ASSERT_TRUE(documents.createDirectory().wasOk());
    const auto journal = FileStore::SaveJournal::defaultFile();
    ASSERT_TRUE(journal.getFullPathName().startsWith(juce::String(home.home())));
    const char* const saves[] = { "take-2.mid", "rot-2.les", "bank-2.pres", "snapshot.cvn" };
    {
        // Nothing calls running, but it has to be alive during the saves: an open journal is what
        // gets them recorded. The block closes it, so that the loop below starts as a new run of
        // the program would.
        const FileStore::SaveJournal running(journal);
        for (const char* target : saves) {
            ASSERT_TRUE(killDuringSave(documents.getChildFile(target))) << target;
            ASSERT_EQ(temporariesIn(documents, target).size(), 1) << target << ": the kill left its temporary file";
        }
    }
    const auto planted = plantUserFiles(documents);
    const auto linkTarget = juce::File(home.home()).getChildFile("elsewhere");
    ASSERT_TRUE(linkTarget.replaceWithText("not ours to remove"));
    ::symlink(linkTarget.getFullPathName().toRawUTF8(), documents.getChildFile(".link.mid.Lnk123").getFullPathName().toRawUTF8());

    // The first start has the four files to remove. The other nine find no journal and have to
    // leave everything alone, which would show a cleanup that goes by the shape of the names.
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const FileStore::SaveJournal started(journal);
        for (const char* target : saves)
            EXPECT_TRUE(temporariesIn(documents, target).isEmpty()) << target;
        for (const auto& file : planted)
            EXPECT_EQ(file.loadFileAsString(), "the user's own") << file.getFileName();
        EXPECT_TRUE(documents.getChildFile(".link.mid.Lnk123").isSymbolicLink());
        EXPECT_EQ(linkTarget.loadFileAsString(), "not ours to remove");
        EXPECT_FALSE(FileStore::isPresent(journal)) << "nothing left to record";
    }
}

// The journal names a write only while it runs: gone once renamed or
// dropped, kept (and its file too) while a writer still holds it.
TEST(FileStoreSaveJournal, RecordsAWriteFromBeforeItsFileUntilItIsRenamed)
{
    TempHome home;
    const auto documents = juce::File(home.home()).getChildFile("Documents");
    ASSERT_TRUE(documents.createDirectory().wasOk());
    const auto journal = FileStore::SaveJournal::defaultFile();
    const FileStore::SaveJournal running(journal);
    const auto target = documents.getChildFile("take-3.mid");

    // The two ways a write can end: commit renames the temporary file onto the target, while
    // without it the destructor drops the file. The record has to vanish in both.
    for (const bool committed : { true, false }) {
        SCOPED_TRACE(committed ? "renamed" : "dropped");
        {
            // The constructor already writes the temporary file, and getResult tells whether that
            // worked; the target isn't touched before commit.
            FileStore::StagedWrite staged(target, "MThd", 4);
            ASSERT_TRUE(staged.getResult().wasOk());
            ASSERT_EQ(temporariesIn(documents, "take-3.mid").size(), 1);
            EXPECT_TRUE(journal.existsAsFile()) << "recorded while it runs";
            // A second start while the save runs leaves it alone.
            { const FileStore::SaveJournal meanwhile(journal); }
            // The second journal read a record for this file while staged still held it. Removing
            // it then would take the data from under the commit that follows.
            EXPECT_EQ(temporariesIn(documents, "take-3.mid").size(), 1);
            if (committed) {
                ASSERT_TRUE(staged.commit().wasOk());
            }
        }
        // Checked outside the block, because in the dropped round it is the destructor of staged
        // that removes the file and its record.
        EXPECT_TRUE(temporariesIn(documents, "take-3.mid").isEmpty());
        EXPECT_FALSE(FileStore::isPresent(journal)) << "nothing left to record";
    }
    // The dropped round came last, so the file committed in the first round has to be standing
    // still.
    EXPECT_EQ(target.loadFileAsString(), "MThd");
}

// Processes saving at once share the journal: saves killed in several of
// them together are all recorded, none writing over another's record, so
// the next start leaves none of their temporary files.
TEST(FileStoreSaveJournal, SavesKilledInProcessesAtOnceAreAllRecorded)
{
    TempHome home;
    const auto documents = juce::File(home.home()).getChildFile("Documents");
    ASSERT_TRUE(documents.createDirectory().wasOk());
    const auto journal = FileStore::SaveJournal::defaultFile();
    const int numProcesses = 12;
    {
        const FileStore::SaveJournal running(journal);
        // All started before any is waited for, so their records are made together.
        std::vector<pid_t> processes;
        for (int n = 0; n < numProcesses; ++n) {
            const pid_t child = ::fork();
            // SIGKILL ends the child without running destructors, so the temporary file and its
            // record stay behind as after a real kill. staged needs a name, since an unnamed
            // object would be destroyed and cleaned up before the kill. Should the kill fail,
            // _exit keeps the child from running the rest of the tests.
            if (child == 0) {
                const FileStore::StagedWrite staged(documents.getChildFile("take-" + juce::String(n) + ".mid"), "MThd", 4);
                ::kill(::getpid(), SIGKILL);
                ::_exit(1);
            }
            ASSERT_GT(child, 0);
            processes.push_back(child);
        }
        for (const pid_t child : processes) {
            // Waiting for each child makes sure that all records are made before the journal is
            // closed, and WIFSIGNALED shows that the child was killed and did not leave through
            // _exit.
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
        }
    }
    for (int n = 0; n < numProcesses; ++n)
        ASSERT_EQ(temporariesIn(documents, ("take-" + std::to_string(n) + ".mid").c_str()).size(), 1) << n;

    { const FileStore::SaveJournal started(journal); }
    // One lost record would leave one file behind, so each of the twelve names is checked by
    // itself.
    for (int n = 0; n < numProcesses; ++n)
        EXPECT_TRUE(temporariesIn(documents, ("take-" + std::to_string(n) + ".mid").c_str()).isEmpty())
            << "take-" << n << ".mid: its record was lost";
    EXPECT_FALSE(FileStore::isPresent(journal)) << "nothing left to record";
}

// A journal damaged in any way makes the start remove nothing it does not
// name exactly, whole and checked.
TEST(FileStoreSaveJournal, ADamagedJournalRemovesNothingUnrecorded)
{
    TempHome home;
    const auto documents = juce::File(home.home()).getChildFile("Documents");
    ASSERT_TRUE(documents.createDirectory().wasOk());
    const auto planted = plantUserFiles(documents);
    const auto journal = FileStore::SaveJournal::defaultFile();
    // A kill records a line as the journal writes it; the lines below are that line spoilt.
    {
        const FileStore::SaveJournal running(journal);
        ASSERT_TRUE(killDuringSave(documents.getChildFile("bank-1.pres")));
    }
    // A real line is taken as the sample, so the damaged ones below differ from a valid record
    // only in the spot that each case is about.
    const auto recorded = journal.loadFileAsString().toStdString();
    ASSERT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 1) << recorded;
    // Two lower-case digits for each byte, so a slash becomes 2f, which is how the journal writes
    // a path. The unsigned char keeps bytes above 7f from becoming negative and indexing before
    // the digits.
    const auto hexOf = [](const std::string& text) {
        std::string out;
        for (const unsigned char c : text) {
            const char digits[] = "0123456789abcdef";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    const auto path = [&](const char* name) { return documents.getChildFile(name).getFullPathName().toStdString(); };
    // A line holds the path in hexadecimal, a space and a sum of eight characters, so the sum
    // starts right after the first space.
    const auto sumOf = recorded.substr(recorded.find(' ') + 1, 8);
    const std::string line = recorded.substr(0, recorded.find('\n'));
    struct Case {
        const char* name;
        std::string text;
    };
    // Several cases are well formed apart from one point. The planted path is proper hexadecimal
    // with a sum of the right length, so only comparing the sum with the path refuses it. The
    // shortened path loses twelve digits, which are the six characters of the random suffix, and
    // is still valid hexadecimal.
    const Case cases[] = {
        { "cut short", line.substr(0, line.size() - 1) },
        { "no line end", line },
        { "planted path, recorded sum", hexOf(path(".bank-1.pres.Ab12Cd")) + " " + sumOf + "\n" },
        { "path shortened", line.substr(0, line.find(' ') - 12) + line.substr(line.find(' ')) + "\n" },
        { "not hexadecimal", "/home/x/.take-1.mid.Ab12Cd " + sumOf + "\n" },
        { "upper-case digits", juce::String(line).toUpperCase().toStdString() + "\n" },
        { "garbage", std::string("\x01\xff\n\n  \n", 6) },
    };
    // Looked up once before the loop, because every round has to leave this same file in place;
    // the size check guards the access by index.
    const auto temporary = temporariesIn(documents, "bank-1.pres");
    ASSERT_EQ(temporary.size(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(journal.replaceWithData(c.text.data(), c.text.size()));
        { const FileStore::SaveJournal started(journal); }
        for (const auto& file : planted)
            EXPECT_EQ(file.loadFileAsString(), "the user's own") << file.getFileName();
        EXPECT_TRUE(temporary[0].existsAsFile()) << "not named whole";
    }
    // The journal as written still names it.
    ASSERT_TRUE(journal.replaceWithData(recorded.data(), recorded.size()));
    { const FileStore::SaveJournal started(journal); }
    // The counterpart to the rounds above: with the undamaged line back, the file does go. That
    // shows it survived because of the damage and not because this journal could remove nothing.
    EXPECT_FALSE(temporary[0].exists());
    for (const auto& file : planted)
        EXPECT_TRUE(file.existsAsFile()) << file.getFileName();
}

TEST(GuardedFile, KeepsAnUnusableFileAsideBeforeTheFirstSaveOnly)
{
    TempDir dir;
    dir.write("cfg/map.json", "{ not json");
    // The first choice of name for a kept copy is taken, so the next one has to be numbered and
    // must not overwrite this older copy.
    dir.write("cfg/map.json.bad", "an older bad copy");
    GuardedFile file(fileIn(dir, "cfg/map.json"), 1024);

    // The failed load marks the file as unusable, and the first save acts on that mark by moving
    // the file aside.
    EXPECT_TRUE(file.loadJsonObject().isVoid());
    EXPECT_TRUE(file.hasUnusableFile());
    ASSERT_TRUE(file.save("{}").wasOk());
    EXPECT_EQ(file.getKeptCopy(), fileIn(dir, "cfg/map.json.bad.1"));
    EXPECT_EQ(readFile(dir.file("cfg/map.json.bad.1")), "{ not json");
    EXPECT_EQ(readFile(dir.file("cfg/map.json.bad")), "an older bad copy");
    EXPECT_EQ(readFile(dir.file("cfg/map.json")), "{}");

    ASSERT_TRUE(file.save("{\"a\":1}").wasOk());
    // getKeptCopy speaks of the latest save only and returns an empty File when that save moved
    // nothing aside.
    EXPECT_EQ(file.getKeptCopy(), juce::File()) << "the user's file was kept once; later saves overwrite ours";
    EXPECT_FALSE(juce::File(dir.file("cfg/map.json.bad.2")).exists());
}

TEST(GuardedFile, MissingFileAndFolderAreCreatedWithoutABadCopy)
{
    TempDir dir;
    GuardedFile file(fileIn(dir, "new/folder/list.json"), 1024);
    EXPECT_TRUE(file.loadJsonObject().isVoid());
    // A missing file yields void just as a broken one does, but holds nothing worth keeping, so it
    // must not count as unusable.
    EXPECT_FALSE(file.hasUnusableFile());
    // The save creates both missing folders, which a direct FileStore write would not do.
    ASSERT_TRUE(file.saveJson(juce::JSON::parse("{\"a\":1}")).wasOk());
    EXPECT_EQ(file.getKeptCopy(), juce::File());
    EXPECT_EQ(readFile(dir.file("new/folder/list.json")), "{\"a\": 1}");
}

} // namespace
