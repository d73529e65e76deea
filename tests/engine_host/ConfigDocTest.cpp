// The documentation of every configuration key: each module's table under
// its title, in the printer's order, with the controller-function marks.
#include "engine_host/chain.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both row searches start at the title's offset, so a row printed before the heading doesn't
// count.
TEST(ConfigDoc, ToneGeneratorRowsUnderTheirTitle)
{
    OutputCapture cap;
    dumpConfigDoc();
    const std::string out = cap.out.take();
    const size_t title = out.find("Parameters for 'Tone Generator':\n");
    // Stops here when the heading is missing: a search starting at npos finds nothing, so the row
    // checks below would fail too and hide the real cause.
    ASSERT_NE(title, std::string::npos);
    EXPECT_NE(out.find("  osc.tuning", title), std::string::npos);
    EXPECT_NE(out.find("    Base tuning of the organ.\n", title), std::string::npos);
}

TEST(ConfigDoc, ReverbRowsUnderTheirTitleWithTheControllerMark)
{
    OutputCapture cap;
    dumpConfigDoc();
    const std::string out = cap.out.take();
    // One unbroken string, so the order of the rows, their padding and the absence of other rows
    // between them are all checked. The star on reverb.mix takes one of the two blanks after the
    // type letter, which keeps the defaults in one column. The final empty line proves that
    // reverb.mix is the last row.
    const std::string expected = "Parameters for 'Reverb Effect':\n"
                                 "  reverb.wet                                 D  (0.1)\n"
                                 "    Reverb Wet signal level; range [0..1]\n"
                                 "  reverb.dry                                 D  (0.9)\n"
                                 "    Reverb Dry signal level; range [0..1]\n"
                                 "  reverb.inputgain                           D  (0.1)\n"
                                 "    Reverb Input Gain\n"
                                 "  reverb.outputgain                          D  (1.0)\n"
                                 "    Reverb Output Gain (modifies dry/wet)\n"
                                 "  reverb.mix                                 D* (0.1)\n"
                                 "    Reverb Mix (modifies dry/wet).\n\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST(PreampDoc, ListedUnderItsTitleWithTheControllerMarks)
{
    OutputCapture cap;
    dumpConfigDoc();
    const std::string out = cap.out.take();
    const size_t at = out.find("Parameters for 'Preamp/Overdrive Effect':\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Cuts the table at its first empty line, so a row of another module can't satisfy the checks
    // below. The cut leaves out both newlines, so the table's very last line has no line end here
    // and a pattern ending in one can't match it.
    const std::string table = out.substr(at, out.find("\n\n", at) - at);
    // Each row is looked up by itself, so their order is not checked. The xov.ctl_biased entry
    // spans two lines and so also ties the description to its key.
    for (const char* line : {
             "  overdrive.inputgain                        F* (0.3567)\n",
             "  overdrive.outputgain                       F* (0.07873)\n",
             "  xov.ctl_biased                             F* (0.5347)\n    bias base; range [0..1]\n",
             "  overdrive.character                        F* (-)\n",
             "  xov.ctl_sagtobias                          F* (0.1880)\n",
         })
        EXPECT_NE(table.find(line), std::string::npos) << line;
    // Needed before the order check: npos is the largest size_t, so a missing reverb title would
    // pass the comparison below.
    EXPECT_NE(out.find("Parameters for 'Reverb Effect':"), std::string::npos);
    EXPECT_LT(at, out.find("Parameters for 'Reverb Effect':"));
}

TEST(WhirlConfig, TheDocumentationListsTheTableAndTheFilterTypes)
{
    OutputCapture cap;
    dumpConfigDoc();
    const std::string out = cap.out.take();
    // The heading and the first rows form one string, so whirl.bypass must come directly under the
    // title.
    const size_t table = out.find("Parameters for 'Leslie Cabinet Effect':\n"
                                  "  whirl.bypass                               I  (0)\n"
                                  "    If set to 1, completely bypass the leslie emulation\n"
                                  "  whirl.speed-preset                         I  (0)\n");
    ASSERT_NE(table, std::string::npos) << out;
    EXPECT_NE(out.find("  whirl.horn.filter.a.type                   I* (0)\n"), std::string::npos);
    const size_t types = out.find("Filter Types (for Leslie):\n"
                                  "  0    LPF low-pass\n"
                                  "  1    HPF high-pass\n"
                                  "  2    BF0 band-pass 0\n"
                                  "  3    BF1 band-pass 1\n"
                                  "  4    NOT notch\n"
                                  "  5    APF all-pass\n"
                                  "  6    PEQ peaking eq\n"
                                  "  7    LSH low shelf\n"
                                  "  8    HSH high shelf\n"
                                  "The gain parameter does not apply to low-pass filters.\n");
    ASSERT_NE(types, std::string::npos) << out;
    EXPECT_LT(table, types);
    EXPECT_LT(types, out.find("Controller functions that are not configuration keys:"));
}

TEST(ScannerDoc, PrintedAfterTheToneGeneratorAsVibratoEffect)
{
    // Pads the key to 40 columns, then three blanks and the type letter: scanner.hz has 10
    // characters and gets 30 + 3 blanks. A key may not exceed 40 characters, as the unsigned
    // subtraction would wrap around.
    auto line = [](const std::string& key, const char* dflt, const char* desc) {
        return "  " + key + std::string(40 - key.size(), ' ') + "   D  (" + dflt + ")\n    " + desc + "\n";
    };
    const std::string block = "Parameters for 'Vibrato Effect':\n" +
                              line("scanner.hz", "7.25", "Frequency of the vibrato scanner") +
                              line("scanner.modulation.v1", "3.0", "Amount of modulation for vibrato/chorus 1 setting") +
                              line("scanner.modulation.v2", "6.0", "Amount of modulation for vibrato/chorus 2 setting") +
                              line("scanner.modulation.v3", "9.0", "Amount of modulation for vibrato/chorus 3 setting") +
                              "\n";
    OutputCapture cap;
    dumpConfigDoc();
    const std::string out = cap.out.take();
    const size_t at = out.find(block);
    // Must stop the test: with the block missing and no later title, the last check would compare
    // npos with npos and pass.
    ASSERT_NE(at, std::string::npos) << out;
    const size_t toneGenerator = out.find("Parameters for 'Tone Generator':\n");
    ASSERT_NE(toneGenerator, std::string::npos);
    EXPECT_LT(toneGenerator, at);
    // Starting one past the tone generator's title skips that title itself, so the next heading
    // found must be the vibrato one, with no other table between them.
    EXPECT_EQ(out.find("Parameters for ", toneGenerator + 1), at);
}

}
