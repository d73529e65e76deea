/*
 * Runs a PresetKeyboard on files in a temporary home and looks at its slots, callbacks, lights,
 * message boxes and what is left on disk. The keyboard reads its banks when constructed, so tests
 * write files first, and making another keyboard stands for the next start of the program. A store
 * sets saveMode and presses a key, which writes the files of banks A and B together. Many of the
 * tests break one of those files or its folder, to see that the user's data survives and is
 * reported. Boxes appear one at a time, so a second one is seen only after the first is answered.
 */
#include "presets/PresetKeyboard.h"

#include "MessagePump.h"
#include "PresetPrinting.h"
#include "PresetTestFiles.h"
#include "ReadOnlyFolder.h"
#include "RecordedBoxes.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Led = PresetKeyboard::Led;

// Records every callback a keyboard fires.
struct Calls {
    std::vector<ManualType> cancels;
    std::vector<std::pair<ManualType, PresetData>> selections;
    std::vector<std::tuple<ManualType, int, PresetData>> pageSwitches;
    int saveModeEnds = 0;
    bool onMessageThread = true;

    // The callbacks capture this, so a Calls must outlive the keyboard it is attached to. The
    // current settings are copied, so each store from this keyboard captures the same
    // registration.
    void attach(PresetKeyboard& keyboard, const PresetData& current)
    {
        const auto note = [this] { onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread(); };
        keyboard.onCancel = [this, note](ManualType m) { note(); cancels.push_back(m); };
        keyboard.onPresetSelected = [this, note](ManualType m, const PresetData& p) { note(); selections.emplace_back(m, p); };
        keyboard.onPageSwitch = [this](ManualType m, int previous, const PresetData& p) { pageSwitches.emplace_back(m, previous, p); };
        keyboard.onSaveModeEnded = [this] { ++saveModeEnds; };
        keyboard.getCurrentSettings = [current](ManualType) { return current; };
    }
};

class PresetKeyboardFiles : public ::testing::Test {
protected:
    // Differs from a new record in most fields, so a stored slot cannot be mistaken for an empty
    // one. Storing replaces the name with "Preset" and the slot number.
    PresetData makeCurrent() const
    {
        PresetData current;
        current.name = "Custom Upper";
        current.drawbars = { 0, 0, 8, 8, 4, 8, 8, 8, 2 };
        current.percOn = true;
        current.vibratoMode = 5;
        current.rotarySpeed = 2;
        current.reverbMix = 0.25f;
        return current;
    }
    // Files must be in place before this call, since the constructor reads them. The callbacks go
    // to the fixture's calls, which live longer than a keyboard held in a test.
    std::unique_ptr<PresetKeyboard> makeKeyboard(ManualType manual = ManualType::Upper)
    {
        auto keyboard = std::make_unique<PresetKeyboard>(manual);
        calls.attach(*keyboard, makeCurrent());
        return keyboard;
    }
    juce::File bankFile(int bank, ManualType manual = ManualType::Upper) const
    {
        return PresetFiles::getBankFile(manual, bank);
    }

    // Declared first, so the home is set up before anything else in the fixture and taken down
    // last.
    TempHome home;
    RecordedBoxes boxes;
    Calls calls;
};

TEST_F(PresetKeyboardFiles, BankFilesFillUpToNineSlots)
{
    struct Case {
        int entries;
        int changed;
    };
    // The home is shared by the three passes, and each overwrites both files before making a new
    // keyboard. The order from long to short would show entries left over from an earlier pass.
    for (const auto& c : { Case { 12, 9 }, Case { 9, 9 }, Case { 3, 3 } }) {
        SCOPED_TRACE(c.entries);
        writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", c.entries));
        writeText(bankFile(1), makeBankFileText(ManualType::Upper, 1, "B", 2));
        const auto keyboard = makeKeyboard();
        for (int slot = 1; slot <= 9; ++slot) {
            SCOPED_TRACE(slot);
            const auto& a = keyboard->getBanks().bankPresets[0][static_cast<size_t>(slot - 1)];
            EXPECT_EQ(a.name, slot <= c.changed ? "A " + juce::String(slot) : juce::String());
            // The test file gives slot n a first drawbar of n % 9, so slot 9 has 0. Slots the file
            // does not reach keep the 8 of a new record.
            EXPECT_EQ(a.drawbars[0], slot <= c.changed ? slot % 9 : 8);
            EXPECT_EQ(keyboard->getBanks().bankPresets[1][static_cast<size_t>(slot - 1)].name,
                      slot <= 2 ? "B " + juce::String(slot) : juce::String());
        }
    }
}

// What a user's bank file may have become; a file we cannot take whole is
// kept as .bad before the next store replaces it.
struct DamagedFile {
    const char* name;
    std::string contents;
    bool isRead;  // its slots are taken (a later version is read by these rules)
};

class DamagedBankFile : public PresetKeyboardFiles, public ::testing::WithParamInterface<DamagedFile> {};

// Bank A is damaged and bank B is good. The damage must not keep B from loading, and A must be set
// aside before its file is replaced.
TEST_P(DamagedBankFile, IsKeptAsBadAndTheNextStoreWritesAFreshFile)
{
    const auto& c = GetParam();
    writeText(bankFile(0), c.contents.c_str());
    writeText(bankFile(1), makeBankFileText(ManualType::Upper, 1, "B", 9));
    const auto keyboard = makeKeyboard();
    EXPECT_EQ(keyboard->getBanks().bankPresets[0][0].name, c.isRead ? "Later 1" : "");
    EXPECT_EQ(keyboard->getBanks().bankPresets[1][0].name, "B 1");

    // The store goes to bank B, yet it replaces the damaged file of bank A as well, because one
    // store writes both files.
    keyboard->currentBank = 1;
    keyboard->saveMode = true;
    keyboard->handleKeyPress(3);

    const auto kept = bankFile(0).getSiblingFile("Upper_BankA.pres.bad");
    EXPECT_EQ(readText(kept), juce::String(c.contents.c_str())) << "the user's file, untouched";
    const auto freshA = readBankFromDisk(ManualType::Upper, 0);
    // For a file that could not be read the fresh one holds empty slots. For a later version it
    // holds the slots that were read.
    EXPECT_EQ(freshA, keyboard->getBanks().bankPresets[0]);
    EXPECT_TRUE(PresetFiles::hasCurrentVersion(juce::JSON::parse(readText(bankFile(0)))));
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 1)[2].name, "Preset 3");
    EXPECT_FALSE(bankFile(1).getSiblingFile("Upper_BankB.pres.bad").exists()) << "a good file is simply rewritten";

    // One box at a time: the notice first, the success once it is answered.
    ASSERT_EQ(boxes.shown.size(), 1u);
    boxes.answer(1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset File Kept");
    EXPECT_TRUE(boxes.shown[0].box.message.contains(bankFile(0).getFullPathName()));
    EXPECT_TRUE(boxes.shown[0].box.message.contains(kept.getFullPathName()));
    EXPECT_EQ(boxes.shown[1].box.title, "Preset Saved");

    // Told once: the next store overwrites our own file.
    boxes.answer(1);
    // Bank A's file is now one the keyboard wrote itself. A second copy would get the number
    // .bad.1, and another notice would come before the success.
    keyboard->saveMode = true;
    keyboard->handleKeyPress(4);
    EXPECT_FALSE(bankFile(0).getSiblingFile("Upper_BankA.pres.bad.1").exists());
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].box.title, "Preset Saved");
}

// LaterVersion is read and still set aside: rewriting it as the current version could lose what
// the later one added.
const DamagedFile damagedFiles[] = {
    { "NotJson", "{\"version\": \"1.0\", \"presets\": [ {\"name\": \"half writ", false },
    { "TopLevelArray", "[{\"name\": \"A 1\"}]", false },
    { "NoPresetsArray", "{\"version\": \"1.0\", \"presets\": {\"name\": \"A 1\"}}", false },
    // Deep enough to overflow a recursive parser, as a start-up crash every time.
    { "DeepNesting", "{\"presets\": " + std::string(100000, '['), false },
    { "LaterVersion", "{\"version\": \"2.0\", \"presets\": [{\"name\": \"Later 1\", \"drawbars\": \"888 8888 88\"}]}", true },
};
// The names become part of the test names, where GoogleTest allows no spaces, so they are written
// as one word.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedBankFile, ::testing::ValuesIn(damagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A link that loops reads as nothing and cannot be written through: it is put
// aside like any file that did not read (beside an earlier .bad), the user is
// told once, and the store writes a plain file in its place.
TEST_F(PresetKeyboardFiles, ABankFileThatIsALinkLoopIsKeptAsideAndReplaced)
{
    // Takes the plain .bad name, so the link has to be kept under .bad.1 and this file must stay
    // as it is.
    writeText(bankFile(0).getSiblingFile("Upper_BankA.pres.bad"), "an earlier bad file");
    const auto other = bankFile(0).getSiblingFile("loop.pres");
    // Each link names the other, so following either one never arrives at a file.
    ASSERT_EQ(::symlink(other.getFullPathName().toRawUTF8(), bankFile(0).getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink(bankFile(0).getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
    const auto keyboard = makeKeyboard();

    keyboard->saveMode = true;
    keyboard->handleKeyPress(3);
    const auto kept = bankFile(0).getSiblingFile("Upper_BankA.pres.bad.1");
    EXPECT_TRUE(kept.isSymbolicLink()) << "the link itself, as it was";
    EXPECT_EQ(readText(bankFile(0).getSiblingFile("Upper_BankA.pres.bad")), "an earlier bad file");
    EXPECT_FALSE(bankFile(0).isSymbolicLink());
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[2].name, "Preset 3");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset File Kept");
    EXPECT_TRUE(boxes.shown[0].box.message.contains(kept.getFullPathName()));
    // Answering the notice lets the box with the outcome appear.
    boxes.answer(1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].box.title, "Preset Saved");
    boxes.answer(1);

    keyboard->saveMode = true;
    keyboard->handleKeyPress(4);
    EXPECT_FALSE(bankFile(0).getSiblingFile("Upper_BankA.pres.bad.2").exists());
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Preset File Kept", "Preset Saved", "Preset Saved" })) << "told once";
    EXPECT_EQ(makeKeyboard()->getBanks().bankPresets[0][3].name, "Preset 4");
}

TEST_F(PresetKeyboardFiles, TooLargeOrUnreadableBankFileIsKeptAside)
{
    // One byte over the cap is enough to be refused. The file is still moved aside whole, as its
    // size below shows.
    writeText(bankFile(0), juce::String::repeatedString("x", static_cast<int>(FileStore::documentCap) + 1));
    // A folder cannot be read or replaced as a file, so it is moved aside in the same way.
    ASSERT_TRUE(bankFile(1).createDirectory().wasOk());  // a folder where the file should be
    const auto keyboard = makeKeyboard();
    keyboard->saveMode = true;
    keyboard->handleKeyPress(1);
    EXPECT_EQ(bankFile(0).getSiblingFile("Upper_BankA.pres.bad").getSize(), FileStore::documentCap + 1);
    EXPECT_TRUE(bankFile(1).getSiblingFile("Upper_BankB.pres.bad").isDirectory());
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[0].name, "Preset 1");
}

TEST_F(PresetKeyboardFiles, FailedWriteNamesTheFileAndLeavesTheOldOneWhole)
{
    writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", 9));
    writeText(bankFile(1), makeBankFileText(ManualType::Upper, 1, "B", 9));
    const auto before = readText(bankFile(0));
    const auto keyboard = makeKeyboard();
    {
        // Must end before the second store below, which needs the folder writable again.
        ReadOnlyFolder readOnly(PresetFiles::getPresetFolder());
        keyboard->saveMode = true;
        keyboard->handleKeyPress(3);
    }
    // The old text is still complete, so the failed store did not begin by emptying the file.
    EXPECT_EQ(readText(bankFile(0)), before);
    // The search includes hidden files, so a temporary file with a leading dot would raise the
    // count above the two banks.
    EXPECT_EQ(PresetFiles::getPresetFolder().getNumberOfChildFiles(juce::File::findFiles, "*"), 2)
        << "no temporary file left behind";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset Not Saved");
    EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
    // Both files are named, since neither could be written.
    EXPECT_TRUE(boxes.shown[0].box.message.contains(bankFile(0).getFullPathName()));
    EXPECT_TRUE(boxes.shown[0].box.message.contains(bankFile(1).getFullPathName()));
    EXPECT_TRUE(boxes.shown[0].box.message.contains("Permission denied"));
    // Save mode ends after a failure too, so the player has to ask for another try.
    EXPECT_FALSE(keyboard->saveMode);
    boxes.answer(1);

    // With the folder writable again the next store saves everything.
    keyboard->saveMode = true;
    keyboard->handleKeyPress(4);
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[3].name, "Preset 4");
    EXPECT_EQ(boxes.shown.back().box.title, "Preset Saved");
}

// A store that is not on disk would be gone at the next start: after "Preset
// Not Saved" the slot, its key colour and the lit key are as before the store,
// and a bank file that was written goes back to what it held.
TEST_F(PresetKeyboardFiles, AStoreThatFailedLeavesTheSlotAndKeyAsTheyWere)
{
    // Two entries leave slot 5 empty, and a store there that was not undone would show in the
    // slot, its light and its colour.
    writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", 2));
    writeText(bankFile(1), makeBankFileText(ManualType::Upper, 1, "B", 9));
    const auto keyboard = makeKeyboard();
    // Lights key 2, so there is an earlier lit key for the failed store to return to.
    keyboard->handleKeyPress(2);
    ASSERT_EQ(keyboard->getLedState(2), Led::orange);
    const auto bankA = keyboard->getBanks().bankPresets[0];

    struct Case {
        const char* name;
        std::function<std::unique_ptr<ReadOnlyFolder>()> breakWriting;
    };
    // Bank B lives in a folder of its own through a link, so only its write fails.
    const auto elsewhere = juce::File(home.home()).getChildFile("elsewhere");
    // The first case stops both writes. In the second, bank A is written before bank B fails, so
    // the new contents of A have to be taken back from disk as well.
    const Case cases[] = {
        { "no file written", [] { return std::make_unique<ReadOnlyFolder>(PresetFiles::getPresetFolder()); } },
        { "bank A written, bank B not", [&] {
             writeText(elsewhere.getChildFile("Upper_BankB.pres"), readText(bankFile(1)));
             // The original makes way for a link to the copy. The preset folder itself stays
             // writable.
             bankFile(1).deleteFile();
             elsewhere.getChildFile("Upper_BankB.pres").createSymbolicLink(bankFile(1), true);
             return std::make_unique<ReadOnlyFolder>(elsewhere);
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        {
            // Keeps the folder read-only until the block ends, so the presses and reads further
            // down find it writable again.
            const auto broken = c.breakWriting();
            keyboard->saveMode = true;
            keyboard->handleKeyPress(5);
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "Preset Not Saved");
        EXPECT_FALSE(keyboard->saveMode);
        EXPECT_EQ(keyboard->getBanks().bankPresets[0], bankA);
        EXPECT_EQ(keyboard->getLedState(5), Led::off);
        EXPECT_EQ(keyboard->getLedState(2), Led::orange) << "the key lit before the store";
        // White is the colour of a key whose slot is empty. A stored slot would be orange.
        EXPECT_EQ(keyboard->getKeyView().getKeyColour(5, false), juce::Colour(0xffffffff)) << "not shown as stored";
        keyboard->handleKeyPress(5);
        EXPECT_EQ(calls.cancels.size(), 1u) << "recalls the empty slot it still is";
        calls.cancels.clear();
        // The press on key 5 moved the light there, since an empty slot lights its key too. This
        // puts it back on key 2 for the next case.
        keyboard->handleKeyPress(2);
        EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0), bankA);
        EXPECT_EQ(makeKeyboard()->getBanks().bankPresets[0], bankA) << "what the next start finds";
    }
}

// One number too long for JUCE's reader costs that number, not the bank: it
// is clamped like any value out of range, and the file is the user's still.
TEST_F(PresetKeyboardFiles, AHugeNumberIsClampedAndTheBankKept)
{
    // The replacement hits all nine entries, so one bad value per slot is tested. The first number
    // is 3 above 2 to the 64th and would come out as 3 if it wrapped. The second is far below
    // zero.
    auto text = makeBankFileText(ManualType::Upper, 0, "A", 9);
    text = text.replace("\"vibratoMode\": 0", "\"vibratoMode\": 18446744073709551619")
               .replace("\"rotarySpeed\": 1", "\"rotarySpeed\": -99999999999999999999999.5");
    // Makes sure the text was found and replaced. If the test file were written differently,
    // replace would change nothing.
    ASSERT_TRUE(text.contains("18446744073709551619"));
    writeText(bankFile(0), text);
    const auto keyboard = makeKeyboard();
    for (int slot = 1; slot <= 9; ++slot) {
        SCOPED_TRACE(slot);
        const auto& preset = keyboard->getBanks().bankPresets[0][static_cast<size_t>(slot - 1)];
        EXPECT_EQ(preset.name, "A " + juce::String(slot));
        EXPECT_EQ(preset.drawbars[0], slot % 9);
        // Too large goes to the top of the range and too small to the bottom. The name and
        // drawbars beside them are unharmed.
        EXPECT_EQ(preset.vibratoMode, 6);
        EXPECT_EQ(preset.rotarySpeed, 0);
    }
    keyboard->saveMode = true;
    // Had the file counted as damaged, this store would have set it aside and shown a notice
    // before the success.
    keyboard->handleKeyPress(9);
    EXPECT_FALSE(bankFile(0).getSiblingFile("Upper_BankA.pres.bad").exists()) << "the file read fine";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset Saved");
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[0].name, "A 1");
}

// A bank file the user keeps elsewhere through a link (a synced folder) stays
// linked, and the linked file takes every store.
TEST_F(PresetKeyboardFiles, ALinkedBankFileStaysLinked)
{
    // Another folder and another file name, so a store has to follow the link and cannot simply
    // rebuild the path.
    const auto synced = juce::File(home.home()).getChildFile("Sync/organ/upper-a.pres");
    writeText(synced, makeBankFileText(ManualType::Upper, 0, "Synced", 9));
    // Nothing has been stored yet, so the preset folder must be made before a link can be put in
    // it.
    ASSERT_TRUE(bankFile(0).getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(synced.createSymbolicLink(bankFile(0), false));
    const auto keyboard = makeKeyboard();
    EXPECT_EQ(keyboard->getBanks().bankPresets[0][0].name, "Synced 1");

    // Two stores, because one that replaced the link by a plain file would leave the second
    // writing to the wrong place.
    for (int key : { 3, 7 }) {
        keyboard->saveMode = true;
        keyboard->handleKeyPress(key);
        EXPECT_TRUE(bankFile(0).isSymbolicLink());
        EXPECT_EQ(bankFile(0).getLinkedTarget(), synced);
        PresetFiles::Slots onDisk;
        ASSERT_TRUE(PresetFiles::readBankFile(juce::JSON::parse(readText(synced)), onDisk));
        EXPECT_EQ(onDisk, keyboard->getBanks().bankPresets[0]);
        EXPECT_EQ(onDisk[static_cast<size_t>(key - 1)].name, "Preset " + juce::String(key));
    }
    EXPECT_EQ(boxes.shown.back().box.title, "Preset Saved");
    EXPECT_EQ(makeKeyboard()->getBanks().bankPresets[0][6].name, "Preset 7") << "read back through the link";
    for (const auto& folder : { synced.getParentDirectory(), PresetFiles::getPresetFolder() })
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, ".*"), 0) << "no temporary file left";
}

// A save killed before its rename left a hidden complete copy: the keyboard's
// next read of its bank file clears it away.
TEST_F(PresetKeyboardFiles, LeftoversOfAnInterruptedSaveAreClearedAtTheNextRead)
{
    writeText(bankFile(0, ManualType::Lower), makeBankFileText(ManualType::Lower, 0, "Lower", 9));
    const auto folder = PresetFiles::getPresetFolder();
    // Named like the temporary file of a save: a dot, the bank file's name and a random ending.
    const auto leftover = folder.getChildFile(".Lower_BankA.pres.2Zostg");
    // The same kind of file for a manual this test does not open. Clearing goes by the name of the
    // file being read, so this one has to stay.
    const auto otherManual = folder.getChildFile(".Upper_BankA.pres.2Zostg");
    for (const auto& f : { leftover, otherManual }) {
        writeText(f, makeBankFileText(ManualType::Lower, 0, "Lost", 9));
        ::chmod(f.getFullPathName().toRawUTF8(), 0600);
    }
    const auto keyboard = makeKeyboard(ManualType::Lower);
    EXPECT_EQ(keyboard->getBanks().bankPresets[0][0].name, "Lower 1") << "the real file is the one read";
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(otherManual.exists()) << "the upper manual's file was not read";
    EXPECT_TRUE(folder.getChildFile("Lower_BankA.pres").existsAsFile());
}

// The folder cannot be made because a file has its name. The store must fail with a message and
// leave that file alone.
TEST_F(PresetKeyboardFiles, AFileWhereThePresetFolderShouldBe)
{
    writeText(PresetFiles::getPresetFolder(), "not a folder");
    const auto keyboard = makeKeyboard();
    keyboard->saveMode = true;
    keyboard->handleKeyPress(2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset Not Saved");
    EXPECT_TRUE(boxes.shown[0].box.message.contains(bankFile(0).getFullPathName()));
    EXPECT_EQ(readText(PresetFiles::getPresetFolder()), "not a folder");
}

TEST_F(PresetKeyboardFiles, CustomBankListPastTheLimitIsKeptBeforeItIsRewritten)
{
    juce::StringArray names;
    for (int i = 1; i <= 120; ++i)
        names.add("Bank " + juce::String(i));
    const auto listFile = PresetFiles::getCustomBankListFile(ManualType::Upper);
    const auto original = juce::JSON::toString(PresetFiles::makeCustomBankList(names), true, 15);
    // Holds more names than the selector can take. Writing the shortened list over it would lose
    // the rest for good.
    writeText(listFile, original);

    const auto keyboard = makeKeyboard();
    EXPECT_EQ(keyboard->getBanks().customBankNames.size(), PresetFiles::maxCustomBanks);
    ASSERT_TRUE(keyboard->getBanks().saveCustomBankList().wasOk());
    // The copy holds all 120 names, while the file rewritten below is cut to the limit.
    EXPECT_EQ(readText(listFile.getSiblingFile("Upper_CustomBanks.json.bad")), original);
    EXPECT_EQ(juce::JSON::parse(readText(listFile))["banks"].size(), PresetFiles::maxCustomBanks);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset File Kept");
}

TEST_F(PresetKeyboardFiles, StoreInSaveModeOnBankB)
{
    const auto keyboard = makeKeyboard();
    // A character that UTF-16 needs two units for, so its JSON escape is a pair. Both halves must
    // survive the file and the reading back.
    const auto beyondTheBasicPlane = juce::String::fromUTF8("Jazz \xf0\x9f\x8e\xb9");
    keyboard->getBanks().bankPresets[0][0].name = beyondTheBasicPlane;
    keyboard->currentBank = 1;
    keyboard->saveMode = true;
    keyboard->handleKeyPress(3);

    // Everything but the name comes from getCurrentSettings.
    auto expected = makeCurrent();
    expected.name = "Preset 3";
    EXPECT_EQ(keyboard->getBanks().bankPresets[1][2], expected);
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 1)[2], expected);
    // Nothing was stored in bank A, and its second slot still reads from disk as a new record, so
    // that file was written too.
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[1], PresetData()) << "both files are written";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset Saved");
    EXPECT_EQ(boxes.shown[0].box.message, "Drawbar settings saved to Preset 3 (Bank B)");
    EXPECT_FALSE(keyboard->saveMode);
    EXPECT_EQ(calls.saveModeEnds, 1);
    // Storing does not also recall the slot, so the sound the player has just set stays.
    EXPECT_TRUE(calls.selections.empty());
    EXPECT_EQ(keyboard->getLedState(3), Led::orange);
    EXPECT_EQ(keyboard->getLedState(4), Led::off);
    // Orange marks a slot that holds a registration.
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(3, false), juce::Colour(0xffff8000));

    // Read back by a new keyboard, as at the next start.
    const auto restored = makeKeyboard();
    EXPECT_EQ(restored->getBanks().bankPresets[1][2], expected);
    EXPECT_EQ(restored->getBanks().bankPresets[0][0].name, beyondTheBasicPlane);
}

TEST_F(PresetKeyboardFiles, CustomBankStoresNothing)
{
    writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", 9));
    const auto keyboard = makeKeyboard();
    keyboard->getBanks().customBankNames.add("Jazz");
    // Banks A and B are 0 and 1, so the first custom bank is 2.
    keyboard->currentBank = 2;

    keyboard->handleKeyPress(4);
    // A custom bank has no slots of its own here, so its keys behave like those of empty slots.
    EXPECT_EQ(calls.cancels, std::vector<ManualType> { ManualType::Upper });
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(4, true), juce::Colour(0xff2a2a2a));

    keyboard->saveMode = true;
    keyboard->handleKeyPress(4);
    // The press must not end up in a fixed bank: slot 4 of bank A keeps its preset in memory and
    // on disk.
    EXPECT_EQ(keyboard->getBanks().bankPresets[0][3].name, "A 4");
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[3].name, "A 4");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Preset Not Saved");
    EXPECT_NE(boxes.shown[0].box.title, "Preset Saved");
}

TEST_F(PresetKeyboardFiles, KeysRecallCancelAndSwitchPages)
{
    writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", 9));
    auto keyboard = makeKeyboard();
    // Only the name changes and the drawbars from the file stay, so it is the name that makes the
    // slot count as empty.
    keyboard->getBanks().bankPresets[0][4].name = "Empty";

    keyboard->handleKeyPress(2);
    ASSERT_EQ(calls.selections.size(), 1u);
    EXPECT_EQ(calls.selections[0].first, ManualType::Upper);
    EXPECT_EQ(calls.selections[0].second, keyboard->getBanks().bankPresets[0][1]);
    EXPECT_EQ(keyboard->getLedState(2), Led::orange);
    EXPECT_EQ(keyboard->getLedState(10), Led::off);

    keyboard->handleKeyPress(5);  // "Empty" is an empty slot
    EXPECT_EQ(calls.cancels.size(), 1u);
    EXPECT_EQ(calls.selections.size(), 1u);
    // The key lights although it recalled nothing and cancelled instead.
    EXPECT_EQ(keyboard->getLedState(5), Led::orange);

    keyboard->handleKeyPress(0);
    EXPECT_EQ(calls.cancels.size(), 2u);
    // Cancelling forgets the last key. With no preset lit, the light of the current page comes on.
    EXPECT_EQ(keyboard->getLastPressedKey(), -1);
    for (int key = 1; key <= 9; ++key)
        EXPECT_EQ(keyboard->getLedState(key), Led::off) << key;
    EXPECT_EQ(keyboard->getLedState(10), Led::red);
    // Key 0 has no light at all, which is a different answer from one that is off.
    EXPECT_EQ(keyboard->getLedState(0), Led::none);

    keyboard->handleKeyPress(11);
    ASSERT_EQ(calls.pageSwitches.size(), 1u);
    // The callback gets the page being left, 0 for A, with the registration to keep for it.
    EXPECT_EQ(std::get<1>(calls.pageSwitches[0]), 0);
    EXPECT_EQ(std::get<2>(calls.pageSwitches[0]), makeCurrent());
    EXPECT_EQ(keyboard->getLedState(11), Led::red);
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(11, false), juce::Colour(0xff00cc00));

    // Lights a preset on page B first, so that the next press has a light to put out.
    keyboard->handleKeyPress(3);
    keyboard->handleKeyPress(11);  // already on page B: only the preset LED goes off
    EXPECT_EQ(calls.pageSwitches.size(), 1u);
    EXPECT_EQ(keyboard->getLedState(3), Led::off);

    for (int key : { -1, 12, 99 })
        keyboard->handleKeyPress(key);
    // The two are keys 2 and 3 from above. Numbers outside 0 to 11 select and cancel nothing.
    EXPECT_EQ(calls.selections.size(), 2u);
    EXPECT_EQ(calls.cancels.size(), 2u);
}

TEST_F(PresetKeyboardFiles, PaintsTheLedsOverTheKeys)
{
    writeText(bankFile(0), makeBankFileText(ManualType::Upper, 0, "A", 9));
    const auto keyboard = makeKeyboard();
    keyboard->handleKeyPress(3);
    // Inside each LED's body, clear of its highlight and outline (LEDs at y 33.5, 5 across).
    const auto pixel = [&keyboard](float ledX) {
        const auto image = keyboard->createComponentSnapshot(keyboard->getLocalBounds());
        return image.getPixelAt(static_cast<int>(ledX + 2.5f), 36);
    };
    // Antialiasing blends in a little of the highlight.
    const auto isNear = [](juce::Colour actual, juce::Colour expected) {
        // Every channel must be within 16 steps, which still keeps orange, red and the grey of an
        // unlit light apart.
        return std::abs(actual.getRed() - expected.getRed()) < 16 && std::abs(actual.getGreen() - expected.getGreen()) < 16
               && std::abs(actual.getBlue() - expected.getBlue()) < 16;
    };
    EXPECT_TRUE(isNear(pixel(44.5f), juce::Colour(0xffff6600))) << "key 3 lit orange";
    EXPECT_TRUE(isNear(pixel(57.5f), juce::Colour(0xff555555))) << "key 4 off";
    EXPECT_TRUE(isNear(pixel(137.5f), juce::Colour(0xff555555))) << "page A off while a preset is lit";
    keyboard->handleKeyPress(0);
    EXPECT_TRUE(isNear(pixel(137.5f), juce::Colour(0xffff0000))) << "page A lit red";
    EXPECT_TRUE(isNear(pixel(44.5f), juce::Colour(0xff555555)));

    keyboard->saveMode = true;
    const auto image = keyboard->createComponentSnapshot(keyboard->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(0, 100), juce::Colour(0xffff8000)) << "save mode outlines the keys";
    EXPECT_EQ(image.getPixelAt(10, 100), juce::Colour(0xffffffff)) << "key 0 holds nothing";
    // x 34 lies on the second white key, note 62. Keys count from note 60, so that is key 2.
    EXPECT_EQ(image.getPixelAt(34, 100), juce::Colour(0xffff8000)) << "key 2 holds a registration";
}

TEST_F(PresetKeyboardFiles, KeyZeroInSaveModeOnlyEndsIt)
{
    auto keyboard = makeKeyboard();
    keyboard->saveMode = true;
    // In save mode the nine lights are on together, to offer every slot, whatever was pressed
    // before.
    for (int key = 1; key <= 9; ++key)
        EXPECT_EQ(keyboard->getLedState(key), Led::orange);
    keyboard->handleKeyPress(0);
    EXPECT_FALSE(keyboard->saveMode);
    EXPECT_EQ(calls.saveModeEnds, 1);
    // Outside save mode key 0 cancels. Here it just leaves the mode, so the sound stays and no
    // file is written.
    EXPECT_TRUE(calls.cancels.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(bankFile(0).exists());

    // Without the callback key 0 must not half work: the last key stays 2 instead of being
    // forgotten.
    keyboard->onCancel = nullptr;
    keyboard->handleKeyPress(2);
    keyboard->handleKeyPress(0);  // without onCancel nothing at all happens
    EXPECT_EQ(keyboard->getLastPressedKey(), 2);
}

TEST_F(PresetKeyboardFiles, PedalKeyboard)
{
    writeText(bankFile(0, ManualType::Pedal), makeBankFileText(ManualType::Pedal, 0, "Pedal", 2));
    const auto keyboard = makeKeyboard(ManualType::Pedal);
    EXPECT_EQ(keyboard->getName(), "PresetKeyboard_Pedal");
    EXPECT_EQ(keyboard->getWidth(), 161);
    EXPECT_EQ(keyboard->getHeight(), 80);
    // Slots 1 and 2 are in the file, so key 2 is orange. Keys 3 and 4 are empty, dark when asked
    // for as a black key and white otherwise.
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(2, false), juce::Colour(0xffff8000));
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(3, true), juce::Colour(0xff2a2a2a));
    EXPECT_EQ(keyboard->getKeyView().getKeyColour(4, false), juce::Colour(0xffffffff));

    keyboard->saveMode = true;
    // Stored in bank A, and the file of bank B is read next to show that it was written as well,
    // with the pedal's name in it.
    keyboard->handleKeyPress(9);
    const auto written = juce::JSON::parse(readText(bankFile(1, ManualType::Pedal)));
    EXPECT_EQ(written["manual"].toString(), "Pedal");
    EXPECT_EQ(readBankFromDisk(ManualType::Pedal, 0)[8].name, "Preset 9");
    // Called without a manual, bankFile means the upper one.
    EXPECT_FALSE(bankFile(0).exists()) << "the upper files are not the pedal's";
}

TEST_F(PresetKeyboardFiles, TypingNeverPressesAKey)
{
    const auto keyboard = makeKeyboard();
    auto& view = keyboard->getKeyView();
    EXPECT_FALSE(view.getWantsKeyboardFocus());
    EXPECT_FALSE(view.keyPressed(juce::KeyPress('a')));
    // Twelve notes, 60 to 71, stand for keys 0 to 11, so a key is its note minus 60.
    EXPECT_EQ(view.getRangeStart(), 60);
    EXPECT_EQ(view.getRangeEnd(), 71);
    // Note 63 is key 3. The press arrives as a note from the key view and takes the same path as
    // handleKeyPress, here to a cancel.
    keyboard->handleNoteOn(nullptr, 1, 63, 1.0f);  // a click on the key view's fourth key
    EXPECT_EQ(calls.cancels.size(), 1u) << "slot 3 is empty";
    EXPECT_EQ(keyboard->getLastPressedKey(), 3);
}

} // namespace
