// The .pgm reader: tokens, blocks, the keywords and every message, and the
// programme table's offset key.
#include "engine/cfgParser.h"
#include "engine/state.h"
#include "engine_host/program.h"

#include "Capture.h"
#include "HostModules.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes small programme files, loads them into a programme table and checks the result, the text
// on the error stream and the slots that changed. The load helper gives each text a file of its
// own and puts $F for its path, so the output can be compared with strings built by refusal or
// syntaxError. Slots that should be untouched are compared with defaultprogrammes. A table lives
// for one test and remembers the last slot written, so the order of loads within a test matters.
// The closing fixture goes through the configuration parser instead.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // Searching resumes behind the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty: an empty string is found at each position and the
    // loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool sameProgramme(const programme& a, const programme& b)
{
    // Covers the whole struct, fields without a flag and padding included, so a stray write to a
    // field that no flag announces counts as a change too.
    return memcmp(&a, &b, sizeof a) == 0;
}

class ProgrammeFile : public ::testing::Test {
protected:
    void SetUp() override { progs = allocProgs(); }
    void TearDown() override { freeProgs(progs); }

    struct Outcome {
        int result;
        std::string err;
    };
    // Loads the text as a file; "$F" in the messages stands for its path.
    Outcome load(const std::string& contents)
    {
        // Appended, not "p" + number: GCC 12 warns of an overlap that cannot be.
        std::string name = "p";
        // Counting up first gives p1.pgm, p2.pgm and so on, so loads in one test do not share a
        // file.
        name += std::to_string(++files);
        name += ".pgm";
        path = dir.write(name, contents);
        OutputCapture cap;
        const int rv = loadProgrammeFile(progs, path.c_str());
        return { rv, replaceAll(cap.err.take(), path, "$F") };
    }
    const programme& slot(int n) const { return progs->programmes[n]; }
    bool isBuiltIn(int n) const { return sameProgramme(slot(n), defaultprogrammes[n]); }

    progs_module* progs = nullptr;
    TempDir dir;
    std::string path;
    int files = 0;
};

std::string refusal(const std::string& message, int line = 0)
{
    const std::string where = " in file $F on line " + std::to_string(line) + "\n";
    return message + where + "ERROR : bad program definition :" + where;
}

// The counterpart for text that does not parse. Its first line begins with "ERROR : " and has a
// colon before "in file"; the second line is the same as in refusal.
std::string syntaxError(const std::string& message, int line = 0)
{
    const std::string where = " : in file $F on line " + std::to_string(line) + "\n";
    return "ERROR : " + message + where + "ERROR : bad program definition" + where;
}

} // namespace

// Files that stop with an error: the message, result 2, and the slot the
// broken block names keeps what it held.
TEST_F(ProgrammeFile, ErrorsStopTheFileAndLeaveTheSlot)
{
    const struct {
        const char* name;
        const char* contents;
        int slot;
        std::string err;
    } cases[] = {
        { "slot out of range", "200 { perc = on }", 5, refusal("Program number 200 out of range") },
        { "negative slot", "-1 { perc = on }", 5, refusal("Program number -1 out of range") },
        { "bad drawbar in a built-in slot", "5 { name = \"Broken\" drawbars = 999000000 }", 5,
          refusal("Illegal char in drawbar registration '9'") },
        { "transpose out of range", "7 { transpose = 200 }", 7,
          refusal("Transpose: argument out of range : '200'") },
        { "a comma ends the word", "1 { reverbmix = 0,5 }", 1, syntaxError("'=' expected after '5'") },
        { "an unquoted colon", "64 { name = L:Cello }", 64, syntaxError("'=' expected after ''") },
        { "blanks end an unquoted registration", "10 { drawbars = 88 8000 000 }", 10,
          refusal("Drawbar registration incomplete '88'") },
        { "line counted at the token after the value", "1 {\n perc = on\n percvol = loud\n}", 1,
          refusal("Unrecognized percussion volume argument 'loud'", 3) },
        { "line ends in strings are not counted", "8 { name = \"a\nb\"\n percvol = x }", 8,
          refusal("Unrecognized percussion volume argument 'x'", 1) },
        { "no number", "x { }", 5, syntaxError("program number expected") },
        { "no brace", "5 perc", 5, syntaxError("assignment list expected") },
        { "no equals sign", "5 { perc on }", 5, syntaxError("'=' expected after 'perc'") },
        { "no value", "5 { perc = }", 5, syntaxError("bad expression after 'perc='") },
        { "a stray character", "5 { perc = on ; }", 5, syntaxError("'=' expected after ''") },
        { "no key", "5 { = }", 5, syntaxError("identifier expected.") },
        { "unterminated string", "5 { name = \"abc", 5, syntaxError("bad expression after 'name='") },
        { "unknown key", "5 { colour = red }", 5, refusal("Unrecognized property 'colour'") },
        { "a later pair refused", "5 { name = \"Kept?\", perc = on, percharm = fifth }", 5,
          refusal("Unrecognized percussion harmonic option 'fifth'") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = load(c.contents);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_TRUE(isBuiltIn(c.slot));
        EXPECT_EQ(progs->last_programme, -1);
    }
    // Two cases put a valid name before a refused value in slot 5; neither name got in, since a
    // refused pair discards the whole block.
    EXPECT_STREQ(slot(5).name, "Standard B");
}

TEST_F(ProgrammeFile, EarlierBlocksOfABrokenFileStay)
{
    const Outcome o = load("12 { name = First }\n13 { perc = maybe }");
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.err, refusal("Unrecognized percussion enabled value 'maybe'", 1));
    EXPECT_STREQ(slot(12).name, "First");
    EXPECT_EQ(slot(12).flags, FL_INUSE);
    EXPECT_TRUE(isBuiltIn(13));

    const Outcome after = load("14 { perc = on }\n\n x");
    EXPECT_EQ(after.result, 2);
    EXPECT_EQ(after.err, syntaxError("program number expected", 2));
    EXPECT_EQ(slot(14).flags, FL_INUSE | FL_PRCENA);
}

TEST_F(ProgrammeFile, BlocksReplaceTheirSlotUnlessTheyContinueTheLastOne)
{
    // The first pair of a block clears the slot's flags unless the slot equals last_programme, in
    // which case the block adds to them. Here the table starts at -1, so the first block clears
    // slot 3 and the second adds FL_PRCVOL to its FL_PRCENA.
    Outcome o = load("3 { perc = 1 }\n3 { percvol = soft }");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(slot(3).flags, FL_INUSE | FL_PRCENA | FL_PRCVOL);
    EXPECT_EQ(slot(3).percussion, 1);
    EXPECT_EQ(slot(3).percussion_volume, 1);
    EXPECT_STREQ(slot(3).name, "Jazz 3") << "the name stays, its flag is gone";

    // Block 4 comes between, so the last block for 3 starts afresh and FL_PRCENA from the first
    // one is lost.
    o = load("3 { perc = 1 } 4 { perc = 0 } 3 { percvol = soft }");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(slot(3).flags, FL_INUSE | FL_PRCVOL);
    EXPECT_EQ(slot(4).flags, FL_INUSE | FL_PRCENA);
    EXPECT_EQ(slot(4).percussion, 0);

    // The last slot written is remembered across files.
    load("3 { perc = on }");
    EXPECT_EQ(slot(3).flags, FL_INUSE | FL_PRCVOL | FL_PRCENA);
    EXPECT_EQ(progs->last_programme, 3);
}

TEST_F(ProgrammeFile, FilesThatHoldNoPairChangeNothing)
{
    // The slot number is checked when a pair is stored, not when the block opens: 200 { } passes
    // silently while 200 { perc = on } is refused.
    const char* files[] = { "", "# only\n\n   # comments\n", "5 { }", "200 { }" };
    for (const char* f : files) {
        SCOPED_TRACE(f);
        const Outcome o = load(f);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.err, "");
        for (int n = 0; n < numProgrammes; ++n)
            ASSERT_TRUE(isBuiltIn(n)) << n;
        EXPECT_EQ(progs->last_programme, -1);
    }
}

TEST_F(ProgrammeFile, TokensCommentsStringsAndSeparators)
{
    // The comment hides the first brace, so block 2 goes on to the next line. Further on come a
    // quoted slot number, an escaped quote and backslash, a comma behind the last pair and a
    // carriage return, all accepted.
    const Outcome o = load("2 { perc = on # } is part of the comment\n"
                           "  percvol = soft }\n"
                           "\"8\" { name = \"a\\\"b\\\\c\" }\n"
                           "9 { name = \"0,5\" reverbmix = \"0,5\", }\r\n"
                           "6 { attackenv = x attacklvl = 1 attackdur = 2 }");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(slot(2).flags, FL_INUSE | FL_PRCENA | FL_PRCVOL);
    EXPECT_STREQ(slot(8).name, "a\"b\\c");
    EXPECT_EQ(slot(9).flags, FL_INUSE | FL_RVBMIX);
    // Quotes keep 0,5 in one token, but the number ends at the comma and the rest is ignored, so 0
    // is stored instead of a refusal.
    EXPECT_EQ(slot(9).reverb_mix, 0.0f);
    EXPECT_EQ(slot(6).flags, 0u) << "the attack keys store nothing, and the block cleared the slot";
}

TEST_F(ProgrammeFile, NamesAreCutAtTheirByteLimit)
{
    // The limit is 21 bytes, and a UTF-8 character that would cross it is dropped whole. 19
    // letters and the two bytes of é make 21 and fit; 20 letters and é would make 22, as would 19
    // letters and the three bytes of €.
    const struct {
        const char* value;
        const char* stored;
    } cases[] = {
        { "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstu" },
        { "aaaaaaaaaaaaaaaaaaa\xc3\xa9xyz", "aaaaaaaaaaaaaaaaaaa\xc3\xa9" },      // é ends at byte 21
        { "aaaaaaaaaaaaaaaaaaaa\xc3\xa9xyz", "aaaaaaaaaaaaaaaaaaaa" },            // é would be split
        { "aaaaaaaaaaaaaaaaaaa\xe2\x82\xac", "aaaaaaaaaaaaaaaaaaa" },             // € would be split
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Outcome o = load(std::string("11 { name = \"") + c.value + "\" }");
        EXPECT_EQ(o.result, 0);
        EXPECT_STREQ(slot(11).name, c.stored);
        // The cases write one slot in turn, so the tail must be cleared or bytes of a longer
        // earlier name would remain behind the terminator.
        for (size_t i = strlen(c.stored); i < sizeof slot(11).name; ++i)
            EXPECT_EQ(slot(11).name[i], '\0');
    }
    // A value longer than any token is cut, never overflows.
    const Outcome o = load("11 { name = \"" + std::string(5000, 'n') + "\" drawbars = " + std::string(900, '8') + " }");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(strlen(slot(11).name), 21u);
}

struct Accepted {
    const char* key;
    const char* value;
    uint32_t flags;  // besides FL_INUSE
    // Reads the stored field as an int; rows with several drawbars pack them into decimal digits.
    // Captureless lambdas convert to this pointer type. Where no fixed value can be expected, as
    // for random, it returns 0.
    int (*field)(const programme&);
    int stored;
};

TEST_F(ProgrammeFile, EveryKeywordStoresItsField)
{
    using P = const programme&;
    // Capitals in keys and words make no difference. Separators between drawbar digits are
    // skipped: 8_8_8_0_0_0_0_0_1 gives 8 * 10 + 1 = 81 from drawbars 2 and 8. A reverbmix of 0.25
    // gives int(25.5) = 25, and C3 stores 3 with 0x80 set. The two vibrato switches share
    // vibrato_routing, so each row masks its own bit.
    const Accepted cases[] = {
        { "drawbars", "888-0000-00", FL_DRAWBR, [](P p) { return p.upper_drawbars[0] * 100 + p.upper_drawbars[3] * 10 + p.upper_drawbars[8]; }, 800 },
        { "DrawbarsUpper", "8_8_8_0_0_0_0_0_1", FL_DRAWBR, [](P p) { return p.upper_drawbars[2] * 10 + p.upper_drawbars[8]; }, 81 },
        { "drawbarsupper", "random", FL_DRAWBR | FL_DRWRND, [](P) { return 0; }, 0 },
        { "drawbarslower", "\"12 34 56 78 0\"", FL_LOWDRW, [](P p) { return p.lower_drawbars[0] * 10 + p.lower_drawbars[8]; }, 10 },
        { "drawbarslower", "RANDOM", FL_LOWDRW | FL_DRWRND, [](P) { return 0; }, 0 },
        { "drawbarspedals", "876543210trailing", FL_PDLDRW, [](P p) { return p.pedal_drawbars[1]; }, 7 },
        { "vibrato", "v1", FL_VIBRATO, [](P p) { return int(p.vibrato); }, 1 },
        { "vibratoknob", "C3", FL_VIBRATO, [](P p) { return int(p.vibrato); }, 0x83 },
        { "vibratoupper", "yes", FL_VCRUPR, [](P p) { return p.vibrato_routing & routeUpper; }, 2 },
        { "vibratolower", "enabled", FL_VCRLWR, [](P p) { return p.vibrato_routing & routeLower; }, 1 },
        { "vibratolower", "0", FL_VCRLWR, [](P p) { return p.vibrato_routing & routeLower; }, 0 },
        { "vibratoupper", "off", FL_VCRUPR, [](P p) { return p.vibrato_routing & routeUpper; }, 0 },
        { "perc", "On", FL_PRCENA, [](P p) { return int(p.percussion); }, 1 },
        { "perc", "disabled", FL_PRCENA, [](P p) { return int(p.percussion); }, 0 },
        { "perc", "7x", FL_PRCENA, [](P p) { return int(p.percussion); }, 1 },
        { "percvol", "lo", FL_PRCVOL, [](P p) { return int(p.percussion_volume); }, 1 },
        { "percvol", "high", FL_PRCVOL, [](P p) { return int(p.percussion_volume); }, 0 },
        { "percspeed", "hi", FL_PRCSPD, [](P p) { return int(p.percussion_speed); }, 1 },
        { "percspeed", "slow", FL_PRCSPD, [](P p) { return int(p.percussion_speed); }, 0 },
        { "percharm", "2nd", FL_PRCHRM, [](P p) { return int(p.percussion_harmonic); }, 1 },
        { "percharm", "high", FL_PRCHRM, [](P p) { return int(p.percussion_harmonic); }, 0 },
        { "overdrive", "true", FL_OVRSEL, [](P p) { return int(p.overdrive); }, 1 },
        { "overdrive", "none", FL_OVRSEL, [](P p) { return int(p.overdrive); }, 0 },
        { "rotary", "anything", 0, [](P) { return 0; }, 0 },
        { "rotaryspeed", "tremolo", FL_ROTSPD, [](P p) { return int(p.rotary_speed); }, 2 },
        { "rotaryspeed", "chorale", FL_ROTSPD, [](P p) { return int(p.rotary_speed); }, 0 },
        { "rotaryspeed", "break", FL_ROTSPD, [](P p) { return int(p.rotary_speed); }, 1 },
        { "reverbmix", "0.25", FL_RVBMIX, [](P p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 25 },
        { "keysplitlower", "127", FL_KSPLTL, [](P p) { return int(p.lower_split); }, 127 },
        { "keysplitpedals", "0", FL_KSPLTP, [](P p) { return int(p.pedal_split); }, 0 },
        { "trssplitpedals", "-127", FL_TRA_PD, [](P p) { return int(p.pedal_split_transpose); }, -127 },
        { "trssplitlower", "+3", FL_TRA_LM, [](P p) { return int(p.lower_split_transpose); }, 3 },
        { "trssplitupper", "4", FL_TRA_UM, [](P p) { return int(p.upper_split_transpose); }, 4 },
        { "transpose", "-1", FL_TRANSP, [](P p) { return int(p.transpose); }, -1 },
        { "transposeupper", "12", FL_TRCH_A, [](P p) { return int(p.upper_transpose); }, 12 },
        { "transposelower", "-12", FL_TRCH_B, [](P p) { return int(p.lower_transpose); }, -12 },
        { "TRANSPOSEPEDALS", "127", FL_TRCH_C, [](P p) { return int(p.pedal_transpose); }, 127 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Slot 20 first, so each block replaces slot 21 afresh.
        const Outcome o = load(std::string("20 { perc = on } 21 { ") + c.key + " = " + c.value + " }");
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(slot(21).flags, FL_INUSE | c.flags);
        EXPECT_EQ(c.field(slot(21)), c.stored);
    }
}

TEST_F(ProgrammeFile, EveryRefusedValueHasItsMessage)
{
    // Together with the accepted cases this pins the limits: notes 0 to 127, transposes -127 to
    // 127. nan has to be refused as a value, because comparisons with NaN are false and a range
    // check could let it through. A quoted empty value reaches the key's own check, while a
    // missing value is a syntax error.
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        { "drawbars", "88800", "Drawbar registration incomplete '88800'" },
        { "drawbarspedals", "8880x0000", "Illegal char in drawbar registration 'x'" },
        { "vibrato", "v4", "Unrecognized vibrato value 'v4'" },
        { "vibratoupper", "maybe", "Unrecognized keyword 'maybe'" },
        { "vibratolower", "\"\"", "Unrecognized keyword ''" },
        { "perc", "sometimes", "Unrecognized percussion enabled value 'sometimes'" },
        { "percvol", "loud", "Unrecognized percussion volume argument 'loud'" },
        { "percspeed", "medium", "Unrecognized percussion speed argument 'medium'" },
        { "percharm", "first", "Unrecognized percussion harmonic option 'first'" },
        { "overdrive", "lots", "Unrecognized overdrive select argument 'lots'" },
        { "rotaryspeed", "spin", "Unrecognized rotary speed argument 'spin'" },
        { "reverbmix", "wet", "Unrecognized reverb mix value : 'wet'" },
        { "reverbmix", "nan", "Unrecognized reverb mix value : 'nan'" },
        { "reverbmix", "\"\"", "Unrecognized reverb mix value : ''" },
        { "reverbmix", "1.5", "Reverb mix value out of range : 1.500000" },
        { "reverbmix", "-0.25", "Reverb mix value out of range : -0.250000" },
        { "keysplitlower", "C4", "Lower split: unparsable MIDI note number : 'C4'" },
        { "keysplitlower", "128", "Lower split: MIDI note number out of range: '128'" },
        { "keysplitpedals", "low", "Pedal split: unparsable MIDI note number : 'low'" },
        { "keysplitpedals", "-1", "Pedal split: MIDI note number out of range: '-1'" },
        { "transpose", "up", "Transpose: integer expected : 'up'" },
        { "trssplitupper", "99999999999999999999", "Transpose: argument out of range : '99999999999999999999'" },
        { "transposepedals", "-128", "Transpose: argument out of range : '-128'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const Outcome o = load(std::string("21 { ") + c.key + " = " + c.value + " }");
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.err, refusal(c.message));
        EXPECT_TRUE(isBuiltIn(21));
    }
    // A message is cut to 255 characters.
    const std::string longValue(255, 'z');
    const Outcome o = load("21 { percvol = " + longValue + " }");
    // 41 characters of text, 255 of z and a quote make 297; the cut drops the closing quote and
    // leaves 214 z. The file and line are added after the cut, so they survive it.
    const std::string full = "Unrecognized percussion volume argument '" + longValue + "'";
    EXPECT_EQ(o.err, refusal(full.substr(0, 255)));
}

TEST_F(ProgrammeFile, AFileThatCannotBeOpened)
{
    const std::string missing = dir.file("missing.pgm");
    OutputCapture cap;
    // Same result as a broken file, but the error stream gets only the path and the system's
    // message, without the bad program definition line.
    EXPECT_EQ(loadProgrammeFile(progs, missing.c_str()), 2);
    EXPECT_EQ(cap.err.take(), missing + ": No such file or directory\n");
    EXPECT_TRUE(isBuiltIn(1));
}

// The programme table joined to a module set as engine creation joins it.
class ProgrammeConfig : public ::testing::Test {
protected:
    HostModules host { 0 };
    corvanthe_modules& modules = host.modules;
};

TEST_F(ProgrammeConfig, ProgramReadLoadsTheNamedFile)
{
    TempDir dir;
    const std::string pgm = dir.write("organ.pgm", "30 { name = \"From file\" reverbmix = 0.75 }\n");
    // The key matches in capitals too, and the remark after # is not part of the path. The second
    // key names a file that does not exist.
    const std::string cfg = dir.write("organ.cfg", "PROGRAM.READ = " + pgm + "  # the registrations\n"
                                      "program.read = " + dir.file("none.pgm") + "\n");
    OutputCapture cap;
    // A programme file that fails to open is reported but does not fail the configuration: the
    // result remains 0 and the slot loaded before it stays.
    EXPECT_EQ(parseConfigurationFile(&modules, cfg.c_str()), 0);
    EXPECT_EQ(cap.err.take(), dir.file("none.pgm") + ": No such file or directory\n");
    EXPECT_STREQ(host.progs->programmes[30].name, "From file");
    EXPECT_EQ(host.progs->programmes[30].reverb_mix, 0.75f);
}

TEST_F(ProgrammeConfig, OffsetAcceptsOnlyZeroOrOne)
{
    const struct {
        const char* value;
        int result, offset;
        const char* err;
    } cases[] = {
        { "0", 1, 0, "" },
        { "1", 1, 1, "" },
        { "2", -1, 1,
          "---internal config---:line 0:name pgm.controller.offset:value 2:integer value out of range (0 -- 1)\n" },
        { "-1", -1, 1,
          "---internal config---:line 0:name pgm.controller.offset:value -1:integer value out of range (0 -- 1)\n" },
        { "one", -1, 1,
          "---internal config---:line 0:name pgm.controller.offset:value one:value is not an integer\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting from 1 makes the accepted 0 visible as a change and shows that refused values
        // leave the offset alone.
        host.progs->controller_offset = 1;
        OutputCapture cap;
        EXPECT_EQ(evaluateConfigKeyValue(&modules, "pgm.controller.offset", c.value), c.result);
        EXPECT_EQ(host.progs->controller_offset, c.offset);
        EXPECT_EQ(cap.err.take(), c.err);
    }
    const config_doc_row* doc = pgmDoc();
    EXPECT_STREQ(doc[0].name, "pgm.controller.offset");
    EXPECT_EQ(doc[0].type, CFG_INT);
    EXPECT_STREQ(doc[0].dflt, "1");
    EXPECT_STREQ(doc[0].desc, "Compensate for MIDI controllers that number the programs from 1 to 128. Internally "
                              "we use 0-127, as does MIDI. range: [0,1]");
    EXPECT_EQ(doc[1].name, nullptr);
}
