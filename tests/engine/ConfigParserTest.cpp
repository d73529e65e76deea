/*
 * Checks how configuration text becomes typed values, and which messages appear when it does not.
 * The number parsers and typed getters are called directly on single strings, while the file tests
 * write small files to a temporary directory and compare the error output word for word. Those
 * tests run with no sound modules, so each key that is read comes back as a "Not claimed" message,
 * which reveals the source, line, name and value the parser extracted. The last test covers the
 * printed parameter listing.
 */
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/state.h"

#include "Capture.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

configfile_context keyValue(const char* name, const char* value)
{
    return { "test.cfg", 3, name, value };
}

// No sound module: every key goes unclaimed.
struct Engine {
    // Allocation and release are tied to the object's lifetime, so each test has its own set and
    // frees it even when an assertion ends the test early.
    Engine() { allocModules(&modules, 0, nullptr); }
    ~Engine() { freeModules(&modules); }
    corvanthe_modules modules {};
};

} // namespace

TEST(CNumbers, ParseAsTheCLocaleWithScanfPrefixRules)
{
    struct Case {
        // Reading stops at the first character that cannot continue the number, so "440,5" gives
        // 440 and "  -3e2xyz" gives -300. The words for NaN and infinity are refused, and so is
        // 1e999, which overflows a double.
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        { "440.5", true, 440.5 },   { "  -3e2xyz", true, -300.0 }, { "440,5", true, 440.0 },
        { ".5", true, 0.5 },        { "abc", false, 0 },           { "", false, 0 },
        { "nan", false, 0 },        { "NaN(1)", false, 0 },        { "inf", false, 0 },
        { "-Infinity", false, 0 },  { "1e999", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double d = -1;
        EXPECT_EQ(parseCDouble(c.text, &d), c.ok);
        float f = -1;
        EXPECT_EQ(parseCFloat(c.text, &f), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value);
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.value));
        }
    }
}

TEST(CNumbers, IgnoreAndKeepTheProcessLocale)
{
    // Any installed locale with a decimal comma will do; without one the
    // check still shows that parsing leaves the process locale alone.
    const char* const commaLocales[] = { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8" };
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string before = setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale returns null and changes nothing, so the loop ends on the first locale
    // that is installed.
    for (const char* l : commaLocales)
        if (setlocale(LC_NUMERIC, l))
            break;
    const std::string chosen = setlocale(LC_NUMERIC, nullptr);

    double d = 0;
    // Under a decimal-comma locale a plain strtod would stop at the point and give 440.
    EXPECT_TRUE(parseCDouble("440.25", &d));
    EXPECT_DOUBLE_EQ(d, 440.25);
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), chosen);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_NUMERIC, before.c_str());
}

TEST(TypedGetters, ResultsStoredValuesAndMessages)
{
    // The letter gives the type, int, double or float, and a trailing R marks the getter that also
    // checks a range.
    enum Kind { I, IR, D, DR, F, FR };
    struct Case {
        const char* label;
        Kind kind;
        const char* key;
        const char* value;
        // 1 means the key matched and the value was stored, 0 that the key is a different one, and
        // -1 that the value was refused with a message.
        int rc;
        double stored;  // when rc is 1
        const char* err;
    } cases[] = {
        { "int", I, "osc.x", "42", 1, 42, "" },
        { "int with trailing text takes the number", I, "osc.x", "12abc", 1, 12, "" },
        { "int without a number", I, "osc.x", "abc", -1, 0,
          "test.cfg:line 3:name osc.x:value abc:value is not an integer\n" },
        { "int past the int range", I, "osc.x", "99999999999", -1, 0,
          "test.cfg:line 3:name osc.x:value 99999999999:value is not an integer\n" },
        { "another key", I, "osc.y", "1", 0, 0, "" },
        { "key compared without case", I, "OSC.X", "7", 1, 7, "" },
        { "int in range", IR, "osc.x", "5", 1, 5, "" },
        { "int out of range, no context, no line end", IR, "osc.x", "11", -1, 0,
          "Value for config parameter osc.x is out range (0--10)." },
        { "int range, not a number", IR, "osc.x", "x", -1, 0,
          "test.cfg:line 3:name osc.x:value x:value is not an integer\n" },
        { "double", D, "osc.x", "440.5", 1, 440.5, "" },
        { "double nan refused", D, "osc.x", "nan", -1, 0,
          "test.cfg:line 3:name osc.x:value nan:value is not a real\n" },
        { "double in range", DR, "osc.x", "4", 1, 4, "" },
        { "double out of range", DR, "osc.x", "22.5", -1, 0,
          "test.cfg:line 3:name osc.x:value 22.5:real value out of range (4.000000 -- 22.000000)\n" },
        { "double range, inf refused", DR, "osc.x", "inf", -1, 0,
          "test.cfg:line 3:name osc.x:value inf:value is not a real\n" },
        { "float", F, "osc.x", "0.25", 1, 0.25, "" },
        { "float not a number", F, "osc.x", "", -1, 0,
          "test.cfg:line 3:name osc.x:value :value is not a real\n" },
        { "float range", FR, "osc.x", "22", 1, 22, "" },
        { "float range out", FR, "osc.x", "3.99", -1, 0,
          "test.cfg:line 3:name osc.x:value 3.99:real value out of range (4.000000 -- 22.000000)\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const configfile_context cfg = keyValue(c.key, c.value);
        OutputCapture cap;
        int rc = 0;
        // Remains in place when a getter leaves its target alone, as it must whenever it returns
        // something other than 1.
        double stored = -12345;
        switch (c.kind) {
        case I: { int v = -12345; rc = getConfigParameter_i("osc.x", &cfg, &v); stored = v; break; }
        case IR: { int v = -12345; rc = getConfigParameter_ir("osc.x", &cfg, &v, 0, 10); stored = v; break; }
        case D: { double v = -12345; rc = getConfigParameter_d("osc.x", &cfg, &v); stored = v; break; }
        // Both bounds belong to the range: the double row accepts 4 and the float row 22, while
        // 22.5 and 3.99 are refused.
        case DR: { double v = -12345; rc = getConfigParameter_dr("osc.x", &cfg, &v, 4, 22); stored = v; break; }
        case F: { float v = -12345; rc = getConfigParameter_f("osc.x", &cfg, &v); stored = v; break; }
        case FR: { float v = -12345; rc = getConfigParameter_fr("osc.x", &cfg, &v, 4, 22); stored = v; break; }
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_DOUBLE_EQ(stored, rc == 1 ? c.stored : -12345);
        EXPECT_EQ(cap.err.take(), c.err);
    }
}

TEST(ConfigFile, LineSyntaxAndMessages)
{
    Engine e;
    TempDir dir;
    const std::string path = dir.write("a.cfg",
                                       "# a comment\r\n"
                                       "\r\n"
                                       "   \t foo.bar   =   440.5   # trailing comment\r\n"
                                       "=x\r\n"
                                       "   # indented comment\r\n"
                                       "no.value\r\n"
                                       "two=eq=uals\r\n"
                                       "empty.value =\r\n");
    OutputCapture cap;
    // The line without a name is reported, yet reading goes on and the result is still 0.
    EXPECT_EQ(parseConfigurationFile(&e.modules, path.c_str()), 0);
    EXPECT_EQ(cap.err.take(),
              path + ":3:foo.bar=440.5:Not claimed by any module.\n" +
              path + ":line 4: empty parameter name.\n" +
              path + ":6:no.value=:Not claimed by any module.\n" +
              path + ":7:two=eq:Not claimed by any module.\n" +
              path + ":8:empty.value=:Not claimed by any module.\n");
    EXPECT_EQ(cap.out.take(), "");
}

TEST(ConfigFile, UnixAndWindowsLineEndsParseAlike)
{
    Engine e;
    TempDir dir;
    for (const char* eol : { "\n", "\r\n" }) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        const std::string path = dir.write("f.cfg", std::string("k.one = 1") + eol + "k.two=2 # c" + eol);
        OutputCapture cap;
        parseConfigurationFile(&e.modules, path.c_str());
        // A carriage return left on the first value would show up here in front of the colon.
        EXPECT_EQ(cap.err.take(), path + ":1:k.one=1:Not claimed by any module.\n" +
                                  path + ":2:k.two=2:Not claimed by any module.\n");
    }
}

TEST(ConfigFile, MissingFileIsReportedWithTheSystemReason)
{
    Engine e;
    OutputCapture cap;
    // A file that cannot be opened gives -1, unlike bad lines inside a readable one.
    EXPECT_EQ(parseConfigurationFile(&e.modules, "/nonexistent/x.cfg"), -1);
    EXPECT_EQ(cap.err.take(), "/nonexistent/x.cfg: No such file or directory\n");
}

TEST(ConfigFile, OverlongLineIsSkippedWhole)
{
    Engine e;
    TempDir dir;
    // This makes 3019 characters, over the limit of 2047. The end looks like a valid line, so a
    // parser that resumed in the middle could report tail.key.
    const std::string longLine = "long.key=" + std::string(3000, 'x') + "tail.key=1";
    // The key and equals sign take 10 characters, so 2037 more make a line of exactly 2047, the
    // longest one accepted.
    const std::string exact = "exact.key=" + std::string(2047 - 10, 'y');
    const std::string path = dir.write("l.cfg", longLine + "\n" + exact + "\nnext.key=2\n");
    OutputCapture cap;
    parseConfigurationFile(&e.modules, path.c_str());
    EXPECT_EQ(cap.err.take(),
              path + ":line 1: line longer than 2047 characters, skipped.\n" +
              path + ":2:exact.key=" + std::string(2037, 'y') + ":Not claimed by any module.\n" +
              path + ":3:next.key=2:Not claimed by any module.\n");
}

TEST(ConfigFile, ConfigReadNestsInLineOrder)
{
    Engine e;
    TempDir dir;
    dir.write("inner.cfg", "b.key=1\nc.key=2\n");
    // The include sits between two keys, so the output shows whether inner.cfg is read at that
    // very point and whether the name and line count of outer.cfg are back in force for d.key.
    const std::string outer = dir.write("outer.cfg", "a.key=0\nconfig.read=" + dir.file("inner.cfg") + "\nd.key=3\n");
    OutputCapture cap;
    parseConfigurationFile(&e.modules, outer.c_str());
    const std::string inner = dir.file("inner.cfg");
    EXPECT_EQ(cap.err.take(), outer + ":1:a.key=0:Not claimed by any module.\n" +
                              inner + ":1:b.key=1:Not claimed by any module.\n" +
                              inner + ":2:c.key=2:Not claimed by any module.\n" +
                              outer + ":3:d.key=3:Not claimed by any module.\n");
}

TEST(ConfigFile, IncludeCyclesAndDeepNestingAreRefused)
{
    Engine e;
    TempDir dir;
    // The upper-case key shows that the directive ignores case, and after=1 that reading continues
    // past a refused include.
    const std::string self = dir.write("self.cfg", "CONFIG.READ = " + dir.file("self.cfg") + "\nafter=1\n");
    dir.write("p.cfg", "config.read=" + dir.file("q.cfg") + "\n");
    // The extra "./" spells the path of p.cfg differently, so comparing the path text as written
    // would miss the cycle from p to q and back.
    const std::string q = dir.write("q.cfg", "config.read=" + dir.path() + "/./p.cfg\n");
    // Appended, not "n" + number: GCC 12 warns of an overlap that cannot be.
    const auto numbered = [](int i) {
        std::string name = "n";
        name += std::to_string(i);
        name += ".cfg";
        return name;
    };
    // Each file reads the next one. Starting from n1, sixteen files are open when n16 asks for
    // n17, so that request is refused and the key "deepest" never appears.
    for (int i = 1; i <= 17; ++i)
        dir.write(numbered(i), i < 17 ? "config.read=" + dir.file(numbered(i + 1)) + "\n" : "deepest=1\n");

    struct Case {
        // In the last case the trailing comment is cut off first, which leaves program.read as
        // empty as the config.read above it.
        std::string file, expected;
    } cases[] = {
        { self, self + ":line 1: config.read " + self + " refused: the file is already being read.\n" +
                self + ":2:after=1:Not claimed by any module.\n" },
        { dir.file("p.cfg"), q + ":line 1: config.read " + dir.path() + "/./p.cfg refused: the file is already being read.\n" },
        { dir.file("n1.cfg"), dir.file("n16.cfg") + ":line 1: config.read " + dir.file("n17.cfg") +
                              " refused: nesting deeper than 16 files.\n" },
        { dir.write("noname.cfg", "config.read=\nprogram.read = # none\n"),
          dir.file("noname.cfg") + ":line 1: config.read needs a file name.\n" +
          dir.file("noname.cfg") + ":line 2: program.read needs a file name.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OutputCapture cap;
        // Refused includes show up in the messages alone; the return value stays 0.
        EXPECT_EQ(parseConfigurationFile(&e.modules, c.file.c_str()), 0);
        EXPECT_EQ(cap.err.take(), c.expected);
    }
}

TEST(ConfigFile, InternalKeysCarryTheirOwnContext)
{
    Engine e;
    OutputCapture cap;
    EXPECT_EQ(evaluateConfigKeyValue(&e.modules, "foo.bar", "1"), 0);
    EXPECT_EQ(cap.err.take(), "---internal config---:0:foo.bar=1:Not claimed by any module.\n");
}

TEST(ConfigDoc, RowsFormatWithTypeLetterStarAndDefault)
{
    // An empty default prints as (?), and an empty description prints no line. The star on
    // reverb.mix must not spread to reverb.mix.extra, which merely starts with the same text. The
    // name of 40 characters draws a warning on the error stream but is still listed. formatDoc is
    // given no row count, so the sentinel has to come last.
    const config_doc_row rows[] = {
        { "reverb.mix", CFG_DOUBLE, "0.1", "Reverb mix", "", 0, 1, 0.05f },
        { "osc.tuning", CFG_DOUBLE, "440", "", "Hz", 220, 880, 0.5f },
        { "midi.upper.channel", CFG_INT, "", "", "", 1, 16, 1 },
        { "reverb.mix.extra", CFG_TEXT, "x", "", "", 0, 0, 0 },
        { "a.key.of.forty.characters.is.too.long.xx", CFG_FLOAT, "1", "", "", 0, 0, 0 },
        DOC_SENTINEL,
    };
    OutputCapture cap;
    formatDoc("Test", rows);
    EXPECT_EQ(cap.out.take(),
              "Parameters for 'Test':\n"
              "  reverb.mix                                 D* (0.1)\n"
              "    Reverb mix\n"
              "  osc.tuning                                 D  (440)\n"
              "  midi.upper.channel                         I  (?)\n"
              "  reverb.mix.extra                           S  (x)\n"
              "  a.key.of.forty.characters.is.too.long.xx   F  (1)\n"
              "\n");
    EXPECT_EQ(cap.err.take(), "PROPERTY NAME IS TOO LONG -- PLEASE REPORT THIS BUG\n");
}
