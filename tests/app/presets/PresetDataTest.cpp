/*
 * Checks how presets, banks, custom bank lists and exported banks turn into JSON and back, without
 * a keyboard or an engine. PresetData handles one record, and PresetFiles wraps records in
 * documents and reads those into slots. Much of the input is tables of damaged or odd text,
 * because these readers have to give usable values for whatever a file holds. Where a reader can
 * refuse a document, the tests also look at what the refusal leaves behind.
 */
#include "presets/PresetData.h"
#include "presets/PresetFiles.h"

#include <gtest/gtest.h>

namespace {

juce::var parse(const char* text) { return juce::JSON::parse(juce::String(text)); }

using Drawbars = std::array<int, 9>;
// The drawbars of a new record, and so what remains when a reader takes nothing.
constexpr Drawbars allOut { 8, 8, 8, 8, 8, 8, 8, 8, 8 };

TEST(PresetData, NewRecordWritesTheOneLineJson)
{
    // The whole text is compared, so the order of the members and the spacing belong to the
    // format. The arguments ask for one line and up to 15 decimal places.
    EXPECT_EQ(juce::JSON::toString(PresetData().toJSON(), true, 15),
              "{\"name\": \"\", \"drawbars\": \"888 8888 88\", \"percOn\": false, \"percSoft\": false, "
              "\"percFast\": false, \"perc3rd\": false, \"vibratoMode\": 0, \"vibratoUpper\": false, "
              "\"vibratoLower\": false, \"rotarySpeed\": 1, \"overdriveOn\": false, \"reverbMix\": 0.0}");
}

TEST(PresetData, EveryFieldSurvivesTheJsonText)
{
    PresetData preset;
    preset.name = "Jazz \xc3\xa9t\xc3\xa9";  // written as \u escapes, read back the same
    preset.drawbars = { 8, 3, 8, 0, 0, 0, 0, 0, 1 };
    // The other three flags stay false, so two flags mixed up on the way would show.
    preset.percOn = preset.perc3rd = preset.vibratoLower = preset.overdriveOn = true;
    preset.vibratoMode = 6;
    preset.rotarySpeed = 2;
    preset.reverbMix = 13.0f / 127.0f;

    const auto text = juce::JSON::toString(preset.toJSON(), true, 15);
    EXPECT_TRUE(text.contains("\"drawbars\": \"838 0000 01\""));
    // The mix is a float widened to a double, so its digits leave those of 13 / 127, 0.1023622047,
    // after the eighth place. Narrowing it again gives the same float.
    EXPECT_TRUE(text.contains("\"reverbMix\": 0.1023622080683708"));
    const auto back = PresetData::fromJSON(juce::JSON::parse(text));
    EXPECT_EQ(back, preset);
    EXPECT_EQ(back.reverbMix, 13.0f / 127.0f) << "the 32-bit value comes back exactly";
}

// A value that is no object gives a new record with rotary speed 1. An empty object is still read
// member by member, and its missing speed converts to 0. The text "{}" is a string here, not
// parsed JSON.
TEST(PresetData, ValuesThatAreNotObjectsGiveANewRecord)
{
    struct Case {
        const char* name;
        juce::var value;
        int rotarySpeed;
    };
    const Case cases[] = {
        { "null", juce::var(), 1 },
        { "array", parse("[{\"name\": \"x\", \"rotarySpeed\": 2}]"), 1 },
        { "number", juce::var(5), 1 },
        { "text", juce::var("{}"), 1 },
        // An object reads every member; a missing one is what var gives.
        { "empty object", parse("{}"), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto preset = PresetData::fromJSON(c.value);
        EXPECT_EQ(preset.rotarySpeed, c.rotarySpeed);
        EXPECT_TRUE(preset.name.isEmpty());
        // Holds for the empty object too: its missing drawbar text reads as an empty string, which
        // the drawbar parser refuses without touching the bars.
        EXPECT_EQ(preset.drawbars, allOut);
    }
}

TEST(PresetData, NumbersFromAFileAreHeldToTheirRange)
{
    struct Case {
        const char* json;
        int vibratoMode, rotarySpeed;
        float reverbMix;
    };
    // Modes are held to 0 to 6, speeds to 0 to 2 and the mix to 0 to 1, so 7 becomes 1 and -3
    // becomes 0. Numbers written as text are converted. What is not a finite number gives 0, even
    // 1e400, which is not clamped to the top.
    const Case cases[] = {
        { "{\"vibratoMode\": 4, \"rotarySpeed\": 2, \"reverbMix\": 0.5}", 4, 2, 0.5f },
        { "{\"vibratoMode\": \"2\", \"rotarySpeed\": \"1\", \"reverbMix\": \"0.25\"}", 2, 1, 0.25f },
        // 4294967297 would wrap to 1 through int.
        { "{\"vibratoMode\": 4294967297, \"rotarySpeed\": -3, \"reverbMix\": 7}", 6, 0, 1.0f },
        { "{\"vibratoMode\": 1e400, \"rotarySpeed\": 1e400, \"reverbMix\": -1e400}", 0, 0, 0.0f },
        { "{\"vibratoMode\": \"nan\", \"rotarySpeed\": [2], \"reverbMix\": \"inf\"}", 0, 0, 0.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto preset = PresetData::fromJSON(parse(c.json));
        EXPECT_EQ(preset.vibratoMode, c.vibratoMode);
        EXPECT_EQ(preset.rotarySpeed, c.rotarySpeed);
        EXPECT_EQ(preset.reverbMix, c.reverbMix);
    }
    EXPECT_TRUE(PresetData::fromJSON(parse("{\"percOn\": \"true\", \"percFast\": 1}")).percOn);
}

TEST(PresetData, DrawbarTextParser)
{
    struct Case {
        const char* text;
        bool accepted;
        Drawbars drawbars;  // starting from all drawbars at 8
    };
    // Spaces, dashes, underscores and quotes are left out before the length is judged, and nine
    // characters must remain. A wrong length is refused before a bar is set. A wrong character is
    // found while setting, so "00a000000" passes the length and then leaves its first two zeros in
    // place.
    const Case cases[] = {
        { "888 0000 00", true, { 8, 8, 8, 0, 0, 0, 0, 0, 0 } },
        { "888-0000-00", true, { 8, 8, 8, 0, 0, 0, 0, 0, 0 } },
        { "\"888000000\"", true, { 8, 8, 8, 0, 0, 0, 0, 0, 0 } },
        { "88_80_000_00", true, { 8, 8, 8, 0, 0, 0, 0, 0, 0 } },
        { "012 3456 78", true, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "8880000000", false, allOut },      // ten digits: nothing changes
        { "00", false, allOut },
        { "", false, allOut },
        { "888\t0000\t00", false, allOut },   // tabs are not separators
        { "009 0000 00", false, { 0, 0, 8, 8, 8, 8, 8, 8, 8 } },  // set up to the bad digit
        { "00a000000", false, { 0, 0, 8, 8, 8, 8, 8, 8, 8 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record for each case, since a refused text can still change some of the bars.
        PresetData preset;
        EXPECT_EQ(preset.setDrawbarsFromString(c.text), c.accepted);
        EXPECT_EQ(preset.drawbars, c.drawbars);
    }
    PresetData preset;
    preset.drawbars = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    // Written in groups of three, four and two digits.
    EXPECT_EQ(preset.getDrawbarsString(), "888 0000 00");
}

TEST(PresetData, VibratoModeAndSelectorPositionMapBothWays)
{
    // Positions V1, C1, V2, C2, V3, C3; modes V1-V3 1-3, C1-C3 4-6.
    const int modeAt[] = { 1, 4, 2, 5, 3, 6 };
    for (int position = 0; position < 6; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(getVibratoModeForPosition(position), modeAt[position]);
        EXPECT_EQ(getVibratoPositionForMode(modeAt[position]), position);
    }
    // There is no position for mode 0 or an unknown mode, and -1 says so. A caller has to check
    // for it before moving the selector.
    EXPECT_EQ(getVibratoPositionForMode(0), -1);
    EXPECT_EQ(getVibratoPositionForMode(7), -1);
    // The other direction has no such answer: a position past the end gives the mode of the last
    // one, C3.
    EXPECT_EQ(getVibratoModeForPosition(9), 6);
}

TEST(PresetFiles, BankFileTakesUpToNineEntries)
{
    struct Case {
        const char* name;
        int entries;
        int changed;  // slots 1..changed take the file's names
    };
    const Case cases[] = { { "twelve", 12, 9 }, { "nine", 9, 9 }, { "three", 3, 3 }, { "none", 0, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::Array<juce::var> entries;
        for (int i = 1; i <= c.entries; ++i) {
            PresetData p;
            p.name = "File " + juce::String(i);
            entries.add(p.toJSON());
        }
        // The var takes over the object when it is released below and frees it by reference count.
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty("presets", entries);
        PresetFiles::Slots slots;
        // The slots are named first to tell those the file reached from those it left alone: with
        // three entries, slot 4 is still "Old 4".
        for (int i = 0; i < 9; ++i)
            slots[static_cast<size_t>(i)].name = "Old " + juce::String(i + 1);

        // True for the empty list too. Having an array makes it a bank file, however short the
        // array is.
        EXPECT_TRUE(PresetFiles::readBankFile(juce::var(object.release()), slots));
        for (int i = 1; i <= 9; ++i)
            EXPECT_EQ(slots[static_cast<size_t>(i - 1)].name, (i <= c.changed ? "File " : "Old ") + juce::String(i));
    }
}

TEST(PresetFiles, WhatIsNotABankFileChangesNoSlot)
{
    // The texts fail in different places: no object at the top, presets that are no array, or no
    // presets at all.
    for (const char* text : { "[1, 2]", "{\"presets\": {}}", "{\"presets\": \"x\"}", "{\"version\": \"1.0\"}", "null" }) {
        SCOPED_TRACE(text);
        PresetFiles::Slots slots;
        slots[0].name = "Kept";
        EXPECT_FALSE(PresetFiles::readBankFile(parse(text), slots));
        EXPECT_EQ(slots[0].name, "Kept");
    }
}

TEST(PresetFiles, BankFileWrittenAsTheKeyboardsKeepIt)
{
    PresetFiles::Slots slots;
    slots[2].name = "Preset 3";
    const auto text = juce::JSON::toString(PresetFiles::makeBankFile(ManualType::Pedal, 1, slots), true, 15);
    EXPECT_TRUE(text.startsWith("{\"version\": \"1.0\", \"manual\": \"Pedal\", \"bankName\": \"Bank B\", \"presets\": [{\"name\": \"\""));
    const auto back = juce::JSON::parse(text);
    // All nine slots are written, although just one has a name, so the place in the array is the
    // slot.
    EXPECT_EQ(back["presets"].size(), 9);
    EXPECT_TRUE(PresetFiles::hasCurrentVersion(back));
    PresetFiles::Slots read;
    ASSERT_TRUE(PresetFiles::readBankFile(back, read));
    EXPECT_EQ(read, slots);
    EXPECT_EQ(PresetFiles::getBankFile(ManualType::Upper, 0).getFileName(), "Upper_BankA.pres");
    // A manual outside the enum still gets a usable file name.
    EXPECT_EQ(PresetFiles::getBankFile(static_cast<ManualType>(7), 1).getFileName(), "Unknown_BankB.pres");
    EXPECT_EQ(PresetFiles::getCustomBankListFile(ManualType::Lower).getFileName(), "Lower_CustomBanks.json");
}

TEST(PresetFiles, CustomBankListReading)
{
    struct Case {
        const char* json;
        bool isList;
        juce::StringArray names;
    };
    // An empty list is a list, while a missing or wrong "banks" is none. A number is kept as its
    // text, so 7 becomes the name "7".
    const Case cases[] = {
        { "{\"banks\": []}", true, {} },
        { "{\"banks\": [\"My Bank\", \"Jazz\"]}", true, { "My Bank", "Jazz" } },
        // Names the selector could not show are dropped.
        { "{\"banks\": [\"\", \"  \", null, {}, [1], \"Rock\", 7]}", true, { "Rock", "7" } },
        { "{}", false, {} },
        { "{\"banks\": \"Jazz\"}", false, {} },
        { "[\"Jazz\"]", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto list = PresetFiles::readCustomBankList(parse(c.json));
        ASSERT_EQ(list.has_value(), c.isList);
        if (list) {
            EXPECT_EQ(list->names, c.names);
            // Dropping unusable names does not make a list incomplete. That is said of one cut at
            // the limit, as in the next test.
            EXPECT_TRUE(list->isComplete);
        }
    }
    // An empty list still writes its array, without which it would not be read back as a list.
    EXPECT_EQ(juce::JSON::toString(PresetFiles::makeCustomBankList({}), true, 15), "{\"banks\": []}");
}

TEST(PresetFiles, CustomBankListStopsBelowTheSelectorsFixedIds)
{
    juce::StringArray names;
    for (int i = 0; i < 120; ++i)
        names.add("Bank " + juce::String(i));
    // Sent through makeCustomBankList first, which writes all 120 names, so the limit is applied
    // in reading.
    const auto list = PresetFiles::readCustomBankList(PresetFiles::makeCustomBankList(names));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->names.size(), PresetFiles::maxCustomBanks);
    EXPECT_EQ(list->names[96], "Bank 96");
    EXPECT_FALSE(list->isComplete);
}

TEST(PresetFiles, ExportedBankReadingNeedsItsFormat)
{
    PresetFiles::Slots upper;
    upper[0].name = "Upper 1";
    // The lower manual is passed as null. It is written as an empty array and comes back as an
    // empty list, which differs from the missing list further down.
    const auto bank = PresetFiles::makeExportedBank("Bank_B", "14 Dec 2026 1:20:24pm", &upper, nullptr);
    const auto text = juce::JSON::toString(bank, true, 15);
    EXPECT_TRUE(text.startsWith("{\"version\": \"1.0\", \"format\": \"CorvanthePresetBank\", \"bankName\": \"Bank_B\", "
                                "\"exportDate\": \"14 Dec 2026 1:20:24pm\", \"upperPresets\": [{"));
    EXPECT_TRUE(text.endsWith("\"lowerPresets\": []}"));

    const auto read = PresetFiles::readExportedBank(juce::JSON::parse(text));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bankName, "Bank_B");
    ASSERT_TRUE(read->upper && read->lower);
    EXPECT_EQ(read->upper->size(), 9u);
    EXPECT_EQ(read->upper->front().name, "Upper 1");
    EXPECT_TRUE(read->lower->empty());

    // A document of the right format is accepted even with little in it. The name falls back to a
    // default, and a manual whose entry is absent or no array has no list.
    const auto unnamed = PresetFiles::readExportedBank(parse("{\"format\": \"CorvanthePresetBank\", \"lowerPresets\": 3}"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->bankName, "Inconnu");
    EXPECT_FALSE(unnamed->upper);
    EXPECT_FALSE(unnamed->lower);

    // The format must match to the letter, capitals included, and a plain bank file does not pass
    // for an export.
    for (const char* wrong : { "{\"format\": \"corvanthepresetbank\"}", "{\"presets\": []}", "[]", "{}" })
        EXPECT_FALSE(PresetFiles::readExportedBank(parse(wrong))) << wrong;
}

} // namespace
