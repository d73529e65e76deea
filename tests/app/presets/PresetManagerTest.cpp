/*
 * These tests write small program texts to a temporary folder, load them through PresetManager and
 * compare the resulting banks with expected records. A table of grammar cases drives one
 * parameterised test, while separate tests cover newly built banks, vibrato names, unreadable
 * files and the default file. Nearly all bank checks go through expectBank, which starts from a
 * new PresetData, so a case lists only the fields that differ and stray changes in other slots
 * fail too. Managers are built anew for each load, so no bank state passes from one case to the
 * next.
 */
#include "presets/PresetManager.h"

#include "PresetPrinting.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

// Checks one slot of a bank against a new record changed by expect; every
// other slot must still be a new record.
void expectBank(const PresetBank& bank, int slot, const std::function<void(PresetData&)>& expect)
{
    // A wrong size returns from this helper only: the loop then can't index past a short bank, and
    // the calling test carries on.
    ASSERT_EQ(bank.presets.size(), 12u);
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        PresetData expected;
        // Slots count from 1, so slot 0 matches no pass and demands an untouched bank. The second
        // condition matters because calling an empty std::function throws.
        if (i == slot && expect)
            expect(expected);
        EXPECT_EQ(bank.presets[static_cast<size_t>(i - 1)], expected) << bank.presets[static_cast<size_t>(i - 1)].name;
    }
}

struct GrammarCase {
    const char* name;
    const char* text;
    ManualType manual;
    // Expected result of loadProgramFile. True does not mean a slot was filled: number 85 on the
    // lower manual returns true with slot 0, whereas a block still open at the end of the text
    // returns false.
    bool returns;
    int slot;  // 0: the bank stays as built
    std::function<void(PresetData&)> expect;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GrammarCase. Failures then show the case name instead of raw bytes.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

class ProgramText : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(ProgramText, FillsTheSlotItsNumberSelects)
{
    const auto& c = GetParam();
    TempDir dir;
    const juce::File file(dir.write("default.pgm", c.text));
    PresetManager manager;
    EXPECT_EQ(manager.loadProgramFile(file, c.manual), c.returns);
    // For the manual value 3, which is none of the three enumerators used here, getBank must still
    // give a bank of twelve new records.
    expectBank(manager.getBank(c.manual), c.slot, c.expect);
    // A load must touch only the bank it was asked for. With the manual value 3 no enumerator is
    // skipped, so all three real banks are checked.
    for (auto other : { ManualType::Upper, ManualType::Lower, ManualType::Pedal })
        if (other != c.manual)
            expectBank(manager.getBank(other), 0, {});
}

// Upper numbers 82 to 93 select slots 1 to 12, so 85 lands in slot 4. Lower numbers start at 64,
// so 70 lands in slot 7. Pedal numbers don't follow one run: 62 selects slot 2, but 2 selects slot
// 4.
const GrammarCase grammarCases[] = {
    { "OneLineBlock",
      "85 { name=\"Full\", drawbars=\"88 8888 888\", perc=on, percvol=soft, vibrato=c3, rotaryspeed=tremolo }",
      ManualType::Upper, true, 4,
      [](PresetData& p) {
          p.name = "Full";
          p.percOn = p.percSoft = true;
          // The modes run v1 to v3, then c1 to c3, which makes c3 number 6.
          p.vibratoMode = 6;
          p.rotarySpeed = 2;
      } },
    { "UpperNumberOnTheLowerManual", "85 { name=\"Full\", perc=on }", ManualType::Lower, true, 0, {} },
    { "BlockOverThreeLines", "70 {\n  name=\"Jazz\",\n  drawbars=838 0000 00 }\n", ManualType::Lower, true, 7,
      [](PresetData& p) {
          p.name = "Jazz";
          // Spaces between the digits don't count: 838 0000 00 gives nine values, one per digit.
          p.drawbars = { 8, 3, 8, 0, 0, 0, 0, 0, 0 };
      } },
    { "CarriageReturns", "# only CR\r84 {\rname=\"Cr\",\r}\r", ManualType::Upper, true, 3,
      [](PresetData& p) { p.name = "Cr"; } },
    { "NoNameGivesTheNumber", "64 { perc=on }", ManualType::Lower, true, 1,
      [](PresetData& p) {
          // The fallback name carries the number from the file, 64, and not the slot, 1.
          p.name = "Preset 64";
          p.percOn = true;
      } },
    { "ValuesAreCaseSensitive", "82 { perc=ON, rotaryspeed=medium, vibrato=V1 }", ManualType::Upper, true, 1,
      [](PresetData& p) { p.name = "Preset 82"; } },
    { "DrawbarsEndAtTheBraceWithoutAComma", "83 { drawbars=888 perc=on }", ManualType::Upper, true, 2,
      [](PresetData& p) {
          p.name = "Preset 83";
          // No comma separates 888 from the next key, yet perc=on must still be read.
          p.percOn = true;
      } },
    { "EveryOtherKey",
      "86 { percspeed=hi, percharm=3rd, vibratoupper=yes, vibratolower=enabled, overdrive=true, reverbmix=0.25, "
      "vibrato=v2, rotaryspeed=stop, name=\"All\" }",
      ManualType::Upper, true, 5,
      [](PresetData& p) {
          p.name = "All";
          p.percFast = p.perc3rd = p.vibratoUpper = p.vibratoLower = p.overdriveOn = true;
          p.reverbMix = 0.25f;
          p.vibratoMode = 2;
          p.rotarySpeed = 0;
      } },
    { "EmptyValuesCountAsUnknown", "87 { perc=, vibrato=, rotaryspeed=, reverbmix=}", ManualType::Upper, true, 6,
      [](PresetData& p) { p.name = "Preset 87"; } },
    { "ReverbOutOfRange", "88 { reverbmix=5 }", ManualType::Upper, true, 7,
      [](PresetData& p) {
          p.name = "Preset 88";
          // Too large a finite value is clamped, here from 5 to 1, unlike nan or 1e400, which
          // leave the new record's value.
          p.reverbMix = 1.0f;
      } },
    { "PedalDropsElevenAndFillsTwo", "11 { name=\"Eleven\" }\n2 { name=\"Two\" }", ManualType::Pedal, true, 4,
      [](PresetData& p) { p.name = "Two"; } },
    { "PedalLowNumbers", "62 { name=\"Sixty-two\" }", ManualType::Pedal, true, 2,
      [](PresetData& p) { p.name = "Sixty-two"; } },
    { "AReopenedBlockDropsTheOpenOne", "85 {\n name=\"Lost\",\n86 { name=\"Kept\" }", ManualType::Upper, true, 5,
      [](PresetData& p) { p.name = "Kept"; } },
    { "ReverbNotFinite", "89 { reverbmix=nan }", ManualType::Upper, true, 8,
      [](PresetData& p) { p.name = "Preset 89"; } },
    { "ReverbTooLargeForADouble", "90 { reverbmix=1e400 }", ManualType::Upper, true, 9,
      [](PresetData& p) { p.name = "Preset 90"; } },
    // Exponents past the int range: JUCE's reader overflows on them (the
    // first wraps to 10^-1), so the checked reader reads them.
    { "ReverbExponentBeyondAnyInteger", "91 { reverbmix=1e4294967295 }", ManualType::Upper, true, 10,
      [](PresetData& p) { p.name = "Preset 91"; } },
    { "ReverbExponentFromTheFuzzer", "{reverbmix=5e3085555520}\n92 { reverbmix=2e-4294967295 }", ManualType::Upper, true, 11,
      [](PresetData& p) { p.name = "Preset 92"; } },
    { "ReverbWithAModestExponent", "93 { reverbmix=25e-2 }", ManualType::Upper, true, 12,
      [](PresetData& p) {
          p.name = "Preset 93";
          // 25e-2 is 0.25, which a float holds exactly, so comparing for equality works.
          p.reverbMix = 0.25f;
      } },
    { "BlockOpenAtTheEndIsDropped", "85 { name=\"Open\",\n perc=on", ManualType::Upper, false, 0, {} },
    { "CommentsOnly", "# nothing\n   # here\n\n", ManualType::Upper, false, 0, {} },
    { "LinesOutsideBlocksAreSkipped", "perc=on }\n93 { name=\"Last\" }", ManualType::Upper, true, 12,
      [](PresetData& p) { p.name = "Last"; } },
    // 2^32 + 82: a wrapping parse would take it for 82.
    { "HugeNumberDoesNotWrap", "4294967378 { name=\"Wrap\" }", ManualType::Upper, true, 0, {} },
    { "UnknownManual", "85 { name=\"Full\" }", static_cast<ManualType>(3), false, 0, {} },
};

// The case names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Grammar, ProgramText, ::testing::ValuesIn(grammarCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PresetManager, BuildsThreeBanksOfNewRecords)
{
    PresetManager manager;
    const std::pair<ManualType, const char*> banks[] = { { ManualType::Upper, "Upper Default" },
                                                         { ManualType::Lower, "Lower Default" },
                                                         { ManualType::Pedal, "Pedal Default" } };
    for (const auto& [manual, name] : banks) {
        EXPECT_EQ(manager.getBank(manual).name, name);
        expectBank(manager.getBank(manual), 0, {});
    }
}

TEST(PresetManager, VibratoNames)
{
    const std::pair<const char*, int> names[] = { { "v1", 1 }, { "v2", 2 }, { "v3", 3 }, { "c1", 4 },
                                                  { "c2", 5 }, { "c3", 6 }, { "c4", 0 }, { "", 0 } };
    for (const auto& [name, mode] : names) {
        SCOPED_TRACE(name);
        PresetData preset;
        // Here the parser gets a line directly, without a file or bank. The empty name yields
        // "vibrato= }", which must give 0 just as the unknown c4 does.
        PresetManager::parseParameter("85 { vibrato=" + juce::String(name) + " }", "vibrato=", preset);
        EXPECT_EQ(preset.vibratoMode, mode);
    }
}

TEST(PresetManager, FilesThatCannotBeReadLeaveTheBanks)
{
    TempDir dir;
    const std::string block = "85 { name=\"Full\" }\n";
    dir.write("empty.pgm", "");
    // The nested path makes folder.pgm a directory, so the load meets something that exists but is
    // no file.
    dir.write("folder.pgm/inside", block);
    // A valid block in front of 2 MiB of comments: the whole file is refused.
    dir.write("big.pgm", block + std::string(2 << 20, '#'));
    // Subtracting the block's 19 bytes makes the file exactly 1 MiB, which must still load.
    dir.write("under.pgm", block + std::string((1 << 20) - block.size(), '#'));

    struct Case {
        const char* file;
        bool returns;
    };
    const Case cases[] = { { "missing.pgm", false }, { "empty.pgm", false }, { "folder.pgm", false },
                           { "big.pgm", false }, { "under.pgm", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PresetManager manager;
        EXPECT_EQ(manager.loadProgramFile(juce::File(dir.file(c.file)), ManualType::Upper), c.returns);
        // Number 85 is slot 4, hence index 3. The name stays empty when the file is refused.
        EXPECT_EQ(manager.getBank(ManualType::Upper).presets[3].name, c.returns ? "Full" : "");
    }
}

TEST(PresetManager, DefaultFileIsReadForBothManualsFromTheWorkingFolder)
{
    TempDir dir;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working directory belongs to the whole process, so it is put back before the final
    // checks and before TempDir goes out of scope.
    juce::File(dir.path()).setAsCurrentWorkingDirectory();

    PresetManager without;
    without.loadDefaultProgramFile();
    expectBank(without.getBank(ManualType::Upper), 0, {});

    // Number 2 would fill pedal slot 4 if the file were read for that manual too, so the untouched
    // pedal bank below proves it was not.
    dir.write("third_party/pgm/default.pgm", "82 { name=\"Upper One\" }\n64 { name=\"Lower One\" }\n2 { name=\"Pedal\" }\n");
    PresetManager with;
    with.loadDefaultProgramFile();
    previous.setAsCurrentWorkingDirectory();

    expectBank(with.getBank(ManualType::Upper), 1, [](PresetData& p) { p.name = "Upper One"; });
    expectBank(with.getBank(ManualType::Lower), 1, [](PresetData& p) { p.name = "Lower One"; });
    expectBank(with.getBank(ManualType::Pedal), 0, {});
}

} // namespace
