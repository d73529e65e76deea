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

TEST(FileStoreRead, WhatJuceCannotParseSafelyIsMalformed)
{
    auto repeated = [](const std::string& piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    TempDir dir;
    // JUCE's parsers read past the end of text that is not UTF-8, overflow the
    // stack on a few ten thousand levels, and hang on one instruction.
    dir.write("latin1.xml", "<root name=\"caf\xe9\xff\xff\"/>");
    dir.write("latin1.json", "{\"a\": \"caf\xe9\xff\"}");
    dir.write("deep.xml", repeated("<a>", 100000));
    dir.write("deep.json", "{\"a\": " + repeated("[", 100000));
    dir.write("instruction.xml", "<s><?x?>text</s>");  // JUCE's reader never returns from this one
    const int fine = FileStore::maxNesting - 1;
    dir.write("nested.xml", "<?xml version=\"1.0\"?><!-- <b><b> --><r x=\"/>\">" + repeated("<a>", fine - 1) + "<c/>"
                                + repeated("</a>", fine - 1) + "</r>");
    dir.write("nested.json", "{\"a\": " + repeated("[", fine - 1) + "\"[[[\"" + repeated("]", fine - 1) + "}");
    FileStore::ReadStatus status;
    for (const char* name : { "latin1.xml", "deep.xml", "instruction.xml" }) {
        EXPECT_EQ(FileStore::readXml(fileIn(dir, name), FileStore::settingsCap, status), nullptr) << name;
        EXPECT_EQ(status, FileStore::ReadStatus::malformed) << name;
    }
    for (const char* name : { "latin1.json", "deep.json" }) {
        EXPECT_TRUE(FileStore::readJsonObject(fileIn(dir, name), FileStore::settingsCap, status).isVoid()) << name;
        EXPECT_EQ(status, FileStore::ReadStatus::malformed) << name;
    }
    EXPECT_NE(FileStore::readXml(fileIn(dir, "nested.xml"), FileStore::settingsCap, status), nullptr);
    EXPECT_EQ(status, FileStore::ReadStatus::ok);
    EXPECT_NE(FileStore::readJsonObject(fileIn(dir, "nested.json"), FileStore::settingsCap, status).getDynamicObject(),
              nullptr);
    EXPECT_EQ(status, FileStore::ReadStatus::ok);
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

TEST(FileStoreWrite, OwnerOnlyHoldsForNewAndExistingFiles)
{
    TempDir dir;
    dir.write("old.png", "readable by all");
    ::chmod(dir.file("old.png").c_str(), 0644);
    for (const char* name : { "old.png", "new.png" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FileStore::write(fileIn(dir, name), "secret", 6, FileStore::Permissions::ownerOnly).wasOk());
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(dir.file(name)), "secret");
    }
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
