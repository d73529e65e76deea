/*
 * Runs a bank selector with an upper and a lower preset keyboard on files in a temporary home, and
 * checks four things against each other: the list on show, the keyboards' banks in memory, the
 * files on disk and the boxes raised. A test first writes the files an earlier session would have
 * left, then builds the keyboards and the selector, then chooses, creates, exports or imports and
 * compares. Because a refused or failed action must leave memory and disk alike untouched, many
 * tests take a copy of both beforehand. A second fixture makes the lower manual's files alone
 * unwritable, to show that a change reaches both manuals or neither.
 */
#include "presets/BankSelector.h"
#include "common/FileStore.h"
#include "presets/PresetKeyboard.h"

#include "MessagePump.h"
#include "PresetPrinting.h"
#include "PresetTestFiles.h"
#include "ReadOnlyFolder.h"
#include "RecordedBoxes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

juce::File documents() { return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory); }

class BankSelectorFiles : public ::testing::Test {
protected:
    // Google Test skips the test body when a fatal assertion fails here, so no test runs without
    // the folder its exports go to.
    void SetUp() override
    {
        ASSERT_TRUE(documents().createDirectory().wasOk());
    }
    // Keyboards as an earlier session left them, then the selector.
    void build()
    {
        // The selector is given raw pointers, so both keyboards must exist first. The pump at the
        // end delivers the selector's first, asynchronous selection; left pending, it could arrive
        // in the middle of a test and put the keyboards back on bank A.
        upper = std::make_unique<PresetKeyboard>(ManualType::Upper);
        lower = std::make_unique<PresetKeyboard>(ManualType::Lower);
        selector = std::make_unique<BankSelector>(upper.get(), lower.get());
        pumpMessages();
    }
    // Call this before build(), so that the keyboards find the files. Bank B is filled too, with
    // other names than bank A: an import into B then shows as a change, and a refused one can be
    // told from a lost bank. Each file gets 9 presets.
    void fillBankA()
    {
        for (int bank = 0; bank < 2; ++bank) {
            writeText(PresetFiles::getBankFile(ManualType::Upper, bank),
                      makeBankFileText(ManualType::Upper, bank, bank == 0 ? "Upper A" : "Upper B", 9));
            writeText(PresetFiles::getBankFile(ManualType::Lower, bank),
                      makeBankFileText(ManualType::Lower, bank, bank == 0 ? "Lower A" : "Lower B", 9));
        }
    }
    // The synchronous notification runs the selector's handler before this returns, so a test can
    // check the keyboards at once without pumping messages.
    void choose(int id) { selector->setSelectedId(id, juce::sendNotificationSync); }
    // Pairs each id with its text in list order, which is not the order of the ids: the entry with
    // id 100 comes after 101 and 102.
    std::vector<std::pair<int, juce::String>> items() const
    {
        std::vector<std::pair<int, juce::String>> list;
        for (int i = 0; i < selector->getNumItems(); ++i)
            list.emplace_back(selector->getItemId(i), selector->getItemText(i));
        return list;
    }
    // Every byte of the four bank files, to show that nothing changed.
    juce::StringArray bankFilesOnDisk() const
    {
        juce::StringArray texts;
        for (auto manual : { ManualType::Upper, ManualType::Lower })
            for (int bank = 0; bank < 2; ++bank)
                texts.add(readText(PresetFiles::getBankFile(manual, bank)));
        return texts;
    }

    // Members are destroyed in reverse order: the selector goes before the keyboards it points to,
    // and the home folder outlives everything that may still use its files.
    TempHome home;
    RecordedBoxes boxes;
    std::unique_ptr<PresetKeyboard> upper, lower;
    std::unique_ptr<BankSelector> selector;
};

TEST_F(BankSelectorFiles, StartsOnBankAListingTheCustomBanksSavedEarlier)
{
    // The empty name between the two gets neither an entry nor an id, so Rock becomes 4 and not 5.
    for (auto manual : { ManualType::Upper, ManualType::Lower })
        writeText(PresetFiles::getCustomBankListFile(manual), "{\"banks\": [\"Jazz\", \"\", \"Rock\"]}");
    upper = std::make_unique<PresetKeyboard>(ManualType::Upper);
    lower = std::make_unique<PresetKeyboard>(ManualType::Lower);
    // Both keyboards are moved off bank A by hand, so that the return to 0 after the pump can come
    // from nothing but the selector's first selection.
    upper->currentBank = lower->currentBank = 1;
    selector = std::make_unique<BankSelector>(upper.get(), lower.get());
    EXPECT_EQ(upper->currentBank, 1) << "the first selection is notified asynchronously";
    pumpMessages();

    EXPECT_EQ(selector->getName(), "Bank Selector");
    const std::vector<std::pair<int, juce::String>> expected = {
        { 1, "Bank A" }, { 2, "Bank B" }, { 3, "Jazz" }, { 4, "Rock" },
        { 101, "Exporter Bank..." }, { 102, "Importer Bank..." }, { 100, "-- Nouveau Bank --" },
    };
    EXPECT_EQ(items(), expected);
    EXPECT_EQ(selector->getSelectedId(), 1);
    EXPECT_EQ(selector->getSelectedBankId(), 1);
    EXPECT_EQ(upper->currentBank, 0);
    EXPECT_EQ(lower->currentBank, 0);
    EXPECT_EQ(selector->findColour(juce::ComboBox::backgroundColourId), juce::Colour(0xff404040));
}

TEST_F(BankSelectorFiles, ChoosingABankSetsBothKeyboards)
{
    writeText(PresetFiles::getCustomBankListFile(ManualType::Upper), "{\"banks\": [\"Jazz\", \"Rock\"]}");
    writeText(PresetFiles::getCustomBankListFile(ManualType::Lower), "{\"banks\": [\"Jazz\"]}");
    build();

    struct Case {
        int id;
        // A keyboard's bank is the id less one, held to the banks it has. Upper has A, B, Jazz and
        // Rock (0 to 3), lower has A, B and Jazz (0 to 2), so id 4 gives 3 above and 2 below.
        int upperBank, lowerBank;
    };
    // A keyboard with fewer custom banks stops at its last one.
    for (const auto& c : { Case { 2, 1, 1 }, Case { 4, 3, 2 }, Case { 3, 2, 2 }, Case { 1, 0, 0 } }) {
        SCOPED_TRACE(c.id);
        choose(c.id);
        EXPECT_EQ(selector->getSelectedBankId(), c.id);
        EXPECT_EQ(upper->currentBank, c.upperBank);
        EXPECT_EQ(lower->currentBank, c.lowerBank);
    }
    // An id the list does not hold (the remote's third or fourth bank) selects nothing.
    choose(2);
    // Bank B is chosen first because a fall back to the default would give id 1 and bank 0, which
    // differ from the 2 and 1 expected below. The bank id must therefore come from the last valid
    // choice, not from what the combo box now holds.
    choose(9);
    EXPECT_EQ(selector->getSelectedBankId(), 2);
    EXPECT_EQ(upper->currentBank, 1);
}

TEST_F(BankSelectorFiles, NewBankThroughTheDialog)
{
    build();
    // Starting from bank B tells "goes back to the bank in use" from "goes back to the first
    // bank".
    choose(2);
    choose(BankSelector::newBankId);
    EXPECT_EQ(selector->getSelectedId(), 2) << "the selector shows the bank in use again";

    ASSERT_EQ(boxes.shown.size(), 1u);
    // This reference into the recorded boxes is not used past the answer below, after which a
    // second box joins them.
    const auto& dialog = boxes.shown[0];
    EXPECT_EQ(dialog.box.title, "New Preset Bank");
    EXPECT_EQ(dialog.box.buttons, (juce::StringArray { "Create", "Cancel" }));
    ASSERT_EQ(dialog.fields.size(), 1u);
    EXPECT_EQ(dialog.fields[0].name, "bankName");
    EXPECT_EQ(dialog.fields[0].text, "My Bank");
    // The spaces around the name must be gone from the list, from both files and from the message.
    boxes.answer(1, "  Jazz  ");
    pumpMessages();

    for (auto* keyboard : { upper.get(), lower.get() }) {
        EXPECT_EQ(keyboard->getBanks().customBankNames, juce::StringArray { "Jazz" });
        EXPECT_EQ(readText(PresetFiles::getCustomBankListFile(keyboard->getManualType())), "{\"banks\": [\"Jazz\"]}");
        EXPECT_EQ(keyboard->currentBank, 1) << "creating a bank does not select it";
    }
    // Index 2 is the first place after Bank A and Bank B, and custom ids begin at 3.
    EXPECT_EQ(selector->getItemText(2), "Jazz");
    EXPECT_EQ(selector->getItemId(2), 3);
    EXPECT_EQ(selector->getSelectedId(), 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].box.title, "Bank Created");
    EXPECT_EQ(boxes.shown[1].box.message, "New preset bank 'Jazz' has been created.");
    boxes.clear();

    // Cancel, and an empty name, change nothing.
    for (const int result : { 0, 1 }) {
        SCOPED_TRACE(result);
        choose(BankSelector::newBankId);
        // Each round has a single reason to do nothing: Cancel comes with a usable name, and
        // Create comes with spaces that trim to an empty one.
        boxes.answer(result, result == 1 ? "   " : "Rock");
        pumpMessages();
        EXPECT_EQ(upper->getBanks().customBankNames.size(), 1);
        EXPECT_EQ(boxes.titles(), (juce::StringArray { "New Preset Bank" }));
        boxes.clear();
    }
}

// A store from MIDI while the dialog asks for a name: its box comes after.
TEST_F(BankSelectorFiles, ABoxRaisedWhileTheNewBankDialogShowsWaitsForIt)
{
    build();
    choose(BankSelector::newBankId);
    // In save mode a key press stores a preset and raises its own box. That box must stay back
    // while the dialog is open, and appear once the dialog is answered, even with Cancel.
    upper->saveMode = true;
    upper->handleKeyPress(3);
    EXPECT_EQ(boxes.titles(), juce::StringArray { "New Preset Bank" });
    boxes.answer(0);
    EXPECT_EQ(boxes.titles(), (juce::StringArray { "New Preset Bank", "Preset Saved" }));
}

TEST_F(BankSelectorFiles, CustomBanksStopBelowTheFixedIds)
{
    // Custom ids run from 3 to 99, which makes 97 banks. A 98th would need id 100, which the list
    // already uses for its new-bank entry.
    juce::StringArray names;
    for (int i = 1; i <= 97; ++i)
        names.add("Bank " + juce::String(i));
    for (auto manual : { ManualType::Upper, ManualType::Lower })
        writeText(PresetFiles::getCustomBankListFile(manual),
                  juce::JSON::toString(PresetFiles::makeCustomBankList(names), true, 15));
    build();
    EXPECT_EQ(selector->getNumItems(), 2 + 97 + 3);
    // Indexes 0 and 1 are banks A and B, so the 97th custom bank stands at index 98 with id 99.
    EXPECT_EQ(selector->getItemId(98), 99);

    choose(BankSelector::newBankId);
    EXPECT_EQ(boxes.titles(), (juce::StringArray { "New Preset Bank" })) << "the limit is said, no name is asked for";
    boxes.answer(1);  // one box at a time
    // The limit also holds for a direct call that does not go through the dialog, and it raises a
    // box of its own.
    EXPECT_FALSE(selector->createCustomBank("One more"));
    EXPECT_EQ(upper->getBanks().customBankNames.size(), 97);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_FALSE(boxes.shown[0].isPrompt);
    EXPECT_EQ(boxes.shown[0].box.message, "No more than 97 custom banks can be made.");
}

TEST_F(BankSelectorFiles, ExportThenImportCarriesBothManuals)
{
    fillBankA();
    build();
    // Copies, not references: they keep bank A as it was before the export and the import, to
    // compare both banks with afterwards.
    const auto upperA = upper->getBanks().bankPresets[0];
    const auto lowerA = lower->getBanks().bankPresets[0];

    // The export writes under the .pres extension whatever extension it is handed, and the message
    // names the file really written.
    selector->exportBankTo(documents().getChildFile("backup.json"));
    const auto exported = documents().getChildFile("backup.pres");
    ASSERT_TRUE(exported.existsAsFile());
    EXPECT_FALSE(documents().getChildFile("backup.json").exists());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Export Reussi");
    EXPECT_EQ(boxes.shown[0].box.message, "Le bank 'Bank_A' a ete exporte vers:\nbackup.pres");
    const auto file = juce::JSON::parse(readText(exported));
    EXPECT_EQ(file["format"].toString(), "CorvanthePresetBank");
    EXPECT_EQ(file["bankName"].toString(), "Bank_A");
    EXPECT_TRUE(file["exportDate"].toString().isNotEmpty());

    // An import goes into the bank selected at that moment, not the one named in the file: this
    // file says Bank_A and lands in bank B.
    choose(2);
    boxes.answer(1);  // one box at a time
    selector->importBankFrom(exported);
    EXPECT_EQ(upper->getBanks().bankPresets[1], upperA);
    EXPECT_EQ(lower->getBanks().bankPresets[1], lowerA);
    EXPECT_EQ(upper->getBanks().bankPresets[0], upperA) << "bank A stays";
    // Reading the files back shows that the import was saved, not just put in the keyboards'
    // memory.
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 1), upperA);
    EXPECT_EQ(readBankFromDisk(ManualType::Lower, 1), lowerA);
    EXPECT_EQ(readBankFromDisk(ManualType::Lower, 0), lowerA);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].box.title, "Import Reussi");
    // The 18 are the 9 presets of each manual together.
    EXPECT_EQ(boxes.shown[1].box.message, "Le bank 'Bank_A' a ete importe dans Bank B.\n18 presets importes.");
    EXPECT_EQ(selector->getSelectedId(), 2);
}

TEST_F(BankSelectorFiles, ImportThatIsRefusedChangesNothing)
{
    fillBankA();
    build();
    choose(2);
    // Taken once with bank B selected, and compared after every refused file, so even a partial
    // import of one manual would show.
    const auto before = bankFilesOnDisk();
    const auto upperB = upper->getBanks().bankPresets[1];

    const auto big = documents().getChildFile("huge.pres");
    writeText(big, "{\"format\": \"CorvanthePresetBank\", \"upperPresets\": []}");
    // 100 << 20 is 104,857,600 bytes. The text at the front has the right format, and truncate
    // fills the rest with zero bytes, yet the reason expected is the size, so the size has to be
    // judged before the content.
    ASSERT_EQ(::truncate(big.getFullPathName().toRawUTF8(), 100 << 20), 0);
    const auto fifo = documents().getChildFile("pipe.pres");
    // A plain open for reading blocks on a pipe that has no writer, so an import that did so would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The application's own bank file lacks the format member, so it must not pass for an exported
    // bank.
    const auto bankFile = PresetFiles::getBankFile(ManualType::Upper, 0);
    const char* const noFormat = "it has no format, so it is not an exported bank";
    struct Refused {
        juce::File file;
        juce::String reason;
    };
    std::vector<Refused> refused {
        { big, "larger than " + juce::String(FileStore::documentCap) + " bytes" },
        { fifo, "not a regular file" },
        { bankFile, noFormat },
    };
    // Each text has one fault: another format, no format, the right object wrapped in an array, or
    // an object cut short. The last two share a reason, since neither yields an object.
    const std::tuple<const char*, const char*, juce::String> files[] = {
        { "wrong.pres", "{\"format\": \"SomethingElse\", \"upperPresets\": [{\"name\": \"X\"}]}",
          "its format is not CorvanthePresetBank" },
        { "noformat.pres", "{\"upperPresets\": [{\"name\": \"X\"}]}", noFormat },
        { "array.pres", "[{\"format\": \"CorvanthePresetBank\"}]", "not a JSON object" },
        { "broken.pres", "{\"format\": \"CorvanthePresetBank\", \"upperPresets\": [", "not a JSON object" },
    };
    for (const auto& [name, text, reason] : files) {
        refused.push_back({ documents().getChildFile(name), reason });
        writeText(refused.back().file, text);
    }
    // A good export followed by more: each part alone would import.
    const auto good = documents().getChildFile("good.pres");
    selector->exportBankTo(good);
    const auto exported = readText(good);
    // If the export had failed, the texts built from it would be refused for some other reason and
    // prove nothing about what follows a good object.
    ASSERT_TRUE(exported.contains("\"upperPresets\""));
    const std::pair<const char*, juce::String> joined[] = {
        { "good-then-broken.pres", exported + "\n{\"format\": \"CorvanthePresetBank\", \"upperPresets\": [\n" },
        { "two-exports.pres", exported + "\n" + exported + "\n" },
        { "export-and-word.pres", exported + " end" },
    };
    for (const auto& [name, text] : joined) {
        refused.push_back({ documents().getChildFile(name), "more follows its first object" });
        writeText(refused.back().file, text);
    }
    // A zero byte would end the text there, the broken line after it unread.
    const auto zeroThenBroken = exported.toStdString() + std::string(1, '\0') + "\n{\"upperPresets\": [\n";
    refused.push_back({ documents().getChildFile("good-zero-broken.pres"), "it holds a zero byte" });
    // Written as raw data with an explicit length, because a juce::String ends at the zero byte
    // and would drop the broken part after it.
    ASSERT_TRUE(refused.back().file.replaceWithData(zeroThenBroken.data(), zeroThenBroken.size()));

    for (const auto& [file, reason] : refused) {
        SCOPED_TRACE(file.getFileName());
        // Also clears the box left by the good export above, so the one box counted below belongs
        // to this file.
        boxes.clear();
        selector->importBankFrom(file);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "Erreur d'Import");
        EXPECT_EQ(boxes.shown[0].box.message,
                  "Le fichier n'est pas un fichier de presets valide.\n" + file.getFullPathName() + "\n" + reason);
        EXPECT_EQ(upper->getBanks().bankPresets[1], upperB);
        EXPECT_EQ(bankFilesOnDisk(), before);
    }
    boxes.clear();
    selector->importBankFrom(documents().getChildFile("missing.pres"));
    EXPECT_TRUE(boxes.shown.empty()) << "a missing file says nothing";
}

TEST_F(BankSelectorFiles, ExportAndImportOfACustomBank)
{
    fillBankA();
    writeText(PresetFiles::getCustomBankListFile(ManualType::Upper), "{\"banks\": [\"Jazz\"]}");
    writeText(PresetFiles::getCustomBankListFile(ManualType::Lower), "{\"banks\": [\"Jazz\"]}");
    build();
    // Id 3 is Jazz. Its export has the general name Bank_Custom and nine default presets for each
    // manual, although banks A and B are filled.
    choose(3);
    const auto target = documents().getChildFile("custom.pres");
    selector->exportBankTo(target);
    const auto file = juce::JSON::parse(readText(target));
    EXPECT_EQ(file["bankName"].toString(), "Bank_Custom");
    for (const char* member : { "upperPresets", "lowerPresets" }) {
        ASSERT_EQ(file[member].size(), 9) << member;
        for (const auto& entry : *file[member].getArray())
            EXPECT_EQ(PresetData::fromJSON(entry), PresetData());
    }

    // Bank A's export is a valid file, so the refusal that follows must come from the selected
    // custom bank and not from the file. The message names both.
    choose(1);
    selector->exportBankTo(documents().getChildFile("a.pres"));
    choose(3);
    boxes.clear();
    const auto upperBefore = upper->getBanks().bankPresets;
    selector->importBankFrom(documents().getChildFile("a.pres"));
    EXPECT_EQ(upper->getBanks().bankPresets, upperBefore);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Erreur d'Import");
    EXPECT_TRUE(boxes.shown[0].box.message.contains("Bank Custom"));
    EXPECT_TRUE(boxes.shown[0].box.message.contains(documents().getChildFile("a.pres").getFullPathName()));
}

TEST_F(BankSelectorFiles, ExportAsksBeforeReplacingAFileTheUserDidNotChoose)
{
    build();
    const auto existing = documents().getChildFile("mine.pres");
    writeText(existing, "the user's own file");

    // The extension turns this name into mine.pres, a file that exists but that the caller did not
    // name, hence the question before it is replaced.
    selector->exportBankTo(documents().getChildFile("mine.json"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].box.message.contains(existing.getFullPathName()));
    boxes.answer(0);  // Annuler
    EXPECT_EQ(readText(existing), "the user's own file");
    EXPECT_EQ(boxes.shown.size(), 1u);

    selector->exportBankTo(documents().getChildFile("mine.json"));
    boxes.answer(1);  // Remplacer
    EXPECT_EQ(juce::JSON::parse(readText(existing))["bankName"].toString(), "Bank_A");
    EXPECT_EQ(boxes.shown.back().box.title, "Export Reussi");

    // A name the user chose in the chooser is replaced as the chooser allowed.
    boxes.clear();
    selector->exportBankTo(existing);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Export Reussi");
}

// The chooser starts in ~/Documents, which an account need not have: the
// export makes the folder (and any missing parent) it writes into.
TEST_F(BankSelectorFiles, ExportMakesTheFolderItWritesInto)
{
    fillBankA();
    build();
    // Removes the folder SetUp made. The first target needs that folder again; the second, with
    // Documents back in place, needs two missing levels, gigs and gigs/2026.
    ASSERT_TRUE(documents().deleteRecursively());
    for (const auto& target : { documents().getChildFile("Bank_A.pres"), documents().getChildFile("gigs/2026/set.pres") }) {
        SCOPED_TRACE(target.getFullPathName());
        boxes.clear();
        selector->exportBankTo(target);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "Export Reussi") << boxes.shown[0].box.message;
        ASSERT_TRUE(target.existsAsFile());
        EXPECT_EQ(juce::JSON::parse(readText(target))["upperPresets"][0]["name"].toString(), "Upper A 1");
    }
}

TEST_F(BankSelectorFiles, FailedWritesAreReportedWithTheFile)
{
    fillBankA();
    build();
    writeText(documents().getChildFile("plain.txt"), "a file, not a folder");
    // A path below a plain file cannot be created whatever the permissions are, so this export is
    // sure to fail.
    const auto nowhere = documents().getChildFile("plain.txt/out.pres");
    selector->exportBankTo(nowhere);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Erreur d'Export");
    EXPECT_TRUE(boxes.shown[0].box.message.startsWith("Impossible d'ecrire le fichier:\n" + nowhere.getFullPathName()));

    // This export succeeds and supplies a valid file, so the import below can fail on writing
    // alone.
    selector->exportBankTo(documents().getChildFile("a.pres"));
    choose(2);
    const auto before = bankFilesOnDisk();
    const auto upperBefore = upper->getBanks().bankPresets;
    const auto lowerBefore = lower->getBanks().bankPresets;
    boxes.clear();
    {
        // The folder is read-only just for this block; the import and the new bank must both fail
        // inside it, and the checks come after it is released.
        ReadOnlyFolder readOnly(PresetFiles::getPresetFolder());
        selector->importBankFrom(documents().getChildFile("a.pres"));
        boxes.answer(1);  // one box at a time
        EXPECT_FALSE(selector->createCustomBank("Jazz"));
    }
    // Two banks and three command entries, with no custom bank between them.
    EXPECT_EQ(selector->getNumItems(), 5) << "a bank the next start would not know is not offered";
    EXPECT_TRUE(upper->getBanks().customBankNames.isEmpty());
    EXPECT_TRUE(lower->getBanks().customBankNames.isEmpty());
    EXPECT_EQ(bankFilesOnDisk(), before);
    EXPECT_EQ(upper->getBanks().bankPresets, upperBefore) << "an import that is not on disk is not shown either";
    EXPECT_EQ(lower->getBanks().bankPresets, lowerBefore);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].box.title, "Erreur d'Import");
    EXPECT_TRUE(boxes.shown[0].box.message.contains(PresetFiles::getBankFile(ManualType::Lower, 1).getFullPathName()));
    EXPECT_EQ(boxes.shown[1].box.title, "Bank Not Saved");
    EXPECT_TRUE(boxes.shown[1].box.message.contains(PresetFiles::getCustomBankListFile(ManualType::Upper).getFullPathName()));
}

// The lower manual's files live, through links, in a folder that cannot be
// written: what the upper manual's would take must not be written either.
class OneManualUnwritable : public BankSelectorFiles {
protected:
    // Moves the lower manual's three files to another folder and leaves links in their place. The
    // preset folder itself stays writable, so the upper manual's files could still be written:
    // just the situation in which a half-done change would show.
    void linkLowerFilesElsewhere()
    {
        const auto elsewhere = juce::File(home.home()).getChildFile("elsewhere");
        ASSERT_TRUE(PresetFiles::getPresetFolder().createDirectory().wasOk());
        for (const auto& file : { PresetFiles::getBankFile(ManualType::Lower, 0), PresetFiles::getBankFile(ManualType::Lower, 1),
                                  PresetFiles::getCustomBankListFile(ManualType::Lower) }) {
            const auto moved = elsewhere.getChildFile(file.getFileName());
            // The text is read before the original is deleted. A file that does not exist yet gets
            // an empty bank list, so that its link has a target.
            writeText(moved, file.existsAsFile() ? readText(file) : juce::String("{\"banks\": []}"));
            file.deleteFile();
            ASSERT_TRUE(moved.createSymbolicLink(file, true));
        }
        // Comes last, since the copies above need the folder writable.
        readOnly = std::make_unique<ReadOnlyFolder>(elsewhere);
    }
    // Resetting this makes the folder writable again. As a member of the derived class it is also
    // destroyed before the home folder in the base.
    std::unique_ptr<ReadOnlyFolder> readOnly;
};

TEST_F(OneManualUnwritable, AnImportChangesBothManualsOrNeither)
{
    fillBankA();
    build();
    selector->exportBankTo(documents().getChildFile("a.pres"));
    boxes.clear();
    choose(2);
    linkLowerFilesElsewhere();
    // Read after the links are in place, so the comparison follows the same paths before and after
    // the import.
    const auto before = bankFilesOnDisk();
    const auto upperBefore = upper->getBanks().bankPresets;
    const auto lowerBefore = lower->getBanks().bankPresets;

    selector->importBankFrom(documents().getChildFile("a.pres"));
    EXPECT_EQ(bankFilesOnDisk(), before) << "the upper manual's bank B is the user's still";
    EXPECT_EQ(upper->getBanks().bankPresets, upperBefore);
    EXPECT_EQ(lower->getBanks().bankPresets, lowerBefore);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Erreur d'Import");
    const auto& message = boxes.shown[0].box.message;
    EXPECT_TRUE(message.startsWith("Le bank 'Bank_A' n'a pas ete importe: aucun preset n'a change.\n")) << message;
    // The message must name the file that could not be written and the system's reason, and must
    // not blame the upper manual's file, which was writable.
    EXPECT_TRUE(message.contains(PresetFiles::getBankFile(ManualType::Lower, 1).getFullPathName() + "\nPermission denied"))
        << message;
    EXPECT_FALSE(message.contains(PresetFiles::getBankFile(ManualType::Upper, 1).getFullPathName())) << message;

    // The same import now succeeds, so the folder's permission was the one thing that stopped it.
    readOnly.reset();
    boxes.clear();
    selector->importBankFrom(documents().getChildFile("a.pres"));
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Import Reussi" }));
    // Bank B on disk must equal bank A in memory, the bank the file was exported from.
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 1), upper->getBanks().bankPresets[0]);
    EXPECT_EQ(readBankFromDisk(ManualType::Lower, 1), lower->getBanks().bankPresets[0]);
}

TEST_F(OneManualUnwritable, ANewBankIsListedOnlyOnceBothListsHoldIt)
{
    build();
    linkLowerFilesElsewhere();
    const auto upperList = PresetFiles::getCustomBankListFile(ManualType::Upper);

    EXPECT_FALSE(selector->createCustomBank("Jazz"));
    // Nothing before this wrote the upper list, so its mere existence would mean that one manual
    // had been saved without the other.
    EXPECT_FALSE(upperList.exists()) << "written for neither manual";
    EXPECT_EQ(selector->getNumItems(), 5);
    // Id 3 would be Jazz. As it is not in the list, the bank in use stays at id 1.
    choose(3);
    EXPECT_EQ(selector->getSelectedBankId(), 1) << "nothing to select";
    EXPECT_TRUE(upper->getBanks().customBankNames.isEmpty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Bank Not Saved");
    EXPECT_TRUE(boxes.shown[0].box.message.contains(
        PresetFiles::getCustomBankListFile(ManualType::Lower).getFullPathName() + "\nPermission denied"));
    EXPECT_TRUE(boxes.shown[0].box.message.contains("'Jazz' was not created"));

    readOnly.reset();
    boxes.clear();
    // After the failure the same name can be used again: nothing of the first attempt is left to
    // clash with it, and Jazz gets id 3 on both manuals.
    EXPECT_TRUE(selector->createCustomBank("Jazz"));
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank Created" }));
    EXPECT_EQ(items()[2], std::make_pair(3, juce::String("Jazz")));
    EXPECT_EQ(upper->getBanks().customBankNames, juce::StringArray({ "Jazz" }));
    EXPECT_EQ(lower->getBanks().customBankNames, juce::StringArray({ "Jazz" }));
}

} // namespace
