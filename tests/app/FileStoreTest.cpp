#include "FileStore.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

juce::File fileIn(const TempDir& dir, const char* name) { return juce::File(dir.file(name)); }

TEST(FileStoreRead, RefusesWhatIsNotASmallRegularFile)
{
    TempDir dir;
    dir.write("small.txt", "hello");
    dir.write("big.txt", std::string(101, 'x'));
    dir.write("folder/inside.txt", "x");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        juce::File file;
        FileStore::ReadStatus expected;
    };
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
    FileStore::ReadStatus status;

    EXPECT_TRUE(FileStore::readJsonObject(fileIn(dir, "array.json"), 100, status).isVoid());
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
    EXPECT_TRUE(FileStore::readJsonObject(fileIn(dir, "broken.json"), 100, status).isVoid());
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
    EXPECT_EQ((int) FileStore::readJsonObject(fileIn(dir, "object.json"), 100, status)["a"], 1);
    EXPECT_EQ(status, FileStore::ReadStatus::ok);
    EXPECT_EQ(FileStore::readXml(fileIn(dir, "broken.xml"), 100, status), nullptr);
    EXPECT_EQ(status, FileStore::ReadStatus::malformed);
}

TEST(FileStoreRead, TextIsAlwaysAValidString)
{
    struct Case {
        const char* name;
        std::string bytes;
        juce::String text;
    };
    const Case cases[] = {
        { "utf-8", "caf\xc3\xa9", juce::String::fromUTF8("caf\xc3\xa9") },
        { "byte-order mark dropped", "\xef\xbb\xbf{}", "{}" },
        // A lead byte promising more bytes than there are must not be walked past the end.
        { "not utf-8", "ab\xff\xfe\xf8", juce::String::fromUTF8("ab\xc3\xbf\xc3\xbe\xc3\xb8") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileStore::ReadResult r;
        r.data = juce::MemoryBlock(c.bytes.data(), c.bytes.size());
        const auto text = r.text();
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
}

TEST(FileStoreRead, NestingDeepEnoughToOverflowTheParserIsMalformed)
{
    TempDir dir;
    const int deep = 100000;  // JUCE's recursive parsers overflow the stack well below this
    std::string json = "{\"a\": ";
    for (int i = 0; i < deep; ++i)
        json += '[';
    std::string xml = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < deep; ++i)
        xml += "<a>";
    const auto fine = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool isXml;
        FileStore::ReadStatus expected;
    };
    const Case cases[] = {
        { "deep json", json, false, FileStore::ReadStatus::malformed },
        { "deep xml", xml, true, FileStore::ReadStatus::malformed },
        { "json at the limit", "{\"a\": " + fine(FileStore::maxNesting - 1, "[", "]") + "}", false, FileStore::ReadStatus::ok },
        { "json past the limit", "{\"a\": " + fine(FileStore::maxNesting, "[", "]") + "}", false, FileStore::ReadStatus::malformed },
        { "brackets inside a string", "{\"a\": \"" + std::string(deep, '[') + "\\\"[\"}", false, FileStore::ReadStatus::ok },
        { "xml at the limit", fine(FileStore::maxNesting, "<a x='<b>'>", "</a>"), true, FileStore::ReadStatus::ok },
        { "xml past the limit", fine(FileStore::maxNesting + 1, "<a>", "</a>"), true, FileStore::ReadStatus::malformed },
        { "tags in comments and self-closing tags", "<r><!-- " + std::string(deep, '<') + " -->" + fine(deep, "<e/>", "") + "<![CDATA[<<<]]></r>",
          true, FileStore::ReadStatus::ok },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("file", c.text);
        FileStore::ReadStatus status;
        if (c.isXml)
            FileStore::readXml(fileIn(dir, "file"), FileStore::documentCap, status);
        else
            FileStore::readJsonObject(fileIn(dir, "file"), FileStore::documentCap, status);
        EXPECT_EQ(status, c.expected);
    }
}

TEST(FileStoreRead, CharactersBeyondTheBasicPlaneSurviveTheJsonText)
{
    TempDir dir;
    const auto name = juce::String::fromUTF8("Jazz \xf0\x9f\x8e\xb9 caf\xc3\xa9");
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("name", name);
    object->setProperty("list", juce::Array<juce::var> { name });
    const auto target = fileIn(dir, "names.json");
    ASSERT_TRUE(FileStore::writeJson(target, juce::var(object.release())).wasOk());
    EXPECT_TRUE(readFile(dir.file("names.json")).find("\\ud83c\\udfb9") != std::string::npos) << "JUCE writes a surrogate pair";

    // A lone half of a pair stays as it was.
    dir.write("lone.json", "{\"name\": \"a\\ud83c b\\udfb9\"}");
    FileStore::ReadStatus status;
    const auto back = FileStore::readJsonObject(target, 1000, status);
    EXPECT_EQ(back["name"].toString(), name);
    EXPECT_EQ(back["list"][0].toString(), name);
    EXPECT_EQ(FileStore::readJsonObject(fileIn(dir, "lone.json"), 1000, status)["name"].toString().length(), 5);
}

TEST(FileStoreWrite, ReplacesWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto target = fileIn(dir, "settings.xml");
    dir.write("settings.xml", "old contents that are longer");
    ::chmod(dir.file("settings.xml").c_str(), 0600);

    ASSERT_TRUE(FileStore::writeText(target, "new").wasOk());
    EXPECT_EQ(readFile(dir.file("settings.xml")), "new");
    EXPECT_EQ(juce::File(dir.path()).getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(juce::File(dir.path()).getNumberOfChildFiles(juce::File::findFiles, ".*"), 0);
    struct stat info {};
    ::stat(dir.file("settings.xml").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "an existing file keeps its permissions";

    const auto json = juce::JSON::parse("{\"name\": \"x\", \"level\": 0.1}");
    ASSERT_TRUE(FileStore::writeJson(fileIn(dir, "one.json"), json).wasOk());
    const auto written = readFile(dir.file("one.json"));
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_NE(static_cast<unsigned char>(written[0]), 0xEF) << "no byte-order mark";
}

TEST(FileStoreWrite, FailsWithoutTouchingTheTarget)
{
    TempDir dir;
    dir.write("folder/keep.txt", "x");
    const auto missingFolder = FileStore::writeText(fileIn(dir, "absent/settings.xml"), "x");
    EXPECT_TRUE(missingFolder.failed());
    const auto overFolder = FileStore::writeText(fileIn(dir, "folder"), "x");
    EXPECT_TRUE(overFolder.failed());
    EXPECT_TRUE(juce::File(dir.file("folder/keep.txt")).existsAsFile());
}

TEST(GuardedFile, KeepsAnUnusableFileAsideBeforeTheFirstSaveOnly)
{
    TempDir dir;
    dir.write("cfg/map.json", "{ not json");
    dir.write("cfg/map.json.bad", "an older bad copy");
    GuardedFile file(fileIn(dir, "cfg/map.json"), 1024);

    EXPECT_TRUE(file.loadJsonObject().isVoid());
    EXPECT_TRUE(file.hasUnusableFile());
    ASSERT_TRUE(file.save("{}").wasOk());
    EXPECT_EQ(file.getKeptCopy(), fileIn(dir, "cfg/map.json.bad.1"));
    EXPECT_EQ(readFile(dir.file("cfg/map.json.bad.1")), "{ not json");
    EXPECT_EQ(readFile(dir.file("cfg/map.json.bad")), "an older bad copy");
    EXPECT_EQ(readFile(dir.file("cfg/map.json")), "{}");

    ASSERT_TRUE(file.save("{\"a\":1}").wasOk());
    EXPECT_EQ(file.getKeptCopy(), juce::File()) << "the user's file was kept once; later saves overwrite ours";
    EXPECT_FALSE(juce::File(dir.file("cfg/map.json.bad.2")).exists());
}

TEST(GuardedFile, MissingFileAndFolderAreCreatedWithoutABadCopy)
{
    TempDir dir;
    GuardedFile file(fileIn(dir, "new/folder/list.json"), 1024);
    EXPECT_TRUE(file.loadJsonObject().isVoid());
    EXPECT_FALSE(file.hasUnusableFile());
    ASSERT_TRUE(file.saveJson(juce::JSON::parse("{\"a\":1}")).wasOk());
    EXPECT_EQ(file.getKeptCopy(), juce::File());
    EXPECT_EQ(readFile(dir.file("new/folder/list.json")), "{\"a\": 1}");
}

} // namespace
