/*
 * Checks the vibrato scanner on its own and inside a built tone generator. Setup fills three delay
 * tables, one for each depth; a phase steps through the current table, and rendering delays the
 * input through a ring by the amount read there, adding the direct signal for chorus. Tests set
 * the phase by hand to pick a delay and then send one impulse, whose place in the output shows
 * that delay. Reset must come before init, since init works from the rate and depths that reset
 * writes. Controller tests also compare the reports made through the controller table.
 */
#include "ToneGeneratorFixture.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One over the square root of two: in chorus the direct and the delayed signal are both scaled by
// it.
constexpr float chorusGain = 0.70710677f;

// A scanner block on its own, filled with garbage before reset and build so
// that every value a test reads was written by them.
struct BareScanner {
    // The scanner lives on the heap and is not copied. Its currentTable points into its own
    // tables, so a copy would still point into the original.
    explicit BareScanner(double sampleRate = 48000.0)
        : v(std::make_unique<vibrato_scanner>())
    {
        // init_vibrato reads the rate from this global, so it has to be set first. It stays set
        // afterwards, and a test that needs another rate must set it again.
        SampleRateD = sampleRate;
        memset(v.get(), 0xA5, sizeof *v);
        // The order matters: reset writes the rate, depths and sweep position, and init turns rate
        // and depths into the phase increment and the tables.
        reset_vibrato(v.get());
        init_vibrato(v.get());
    }
    std::unique_ptr<vibrato_scanner> v;
};

// Returns the address inside the scanner itself, so it can be compared with currentTable as well
// as read. Numbers other than 1 and 2 give the third table.
const uint32_t* tableOf(const vibrato_scanner& s, int n)
{
    return n == 1 ? s.offsetTableV1 : n == 2 ? s.offsetTableV2 : s.offsetTableV3;
}

std::vector<float> render(vibrato_scanner* v, const std::vector<float>& in)
{
    // -1 is a value that the impulse tests never expect, so a sample that was left unwritten shows
    // up.
    std::vector<float> out(in.size(), -1.0f);
    vibratoProc(v, in.data(), out.data(), in.size());
    return out;
}

// A single non-zero sample at index 0, so an output index is directly the delay in samples. Needs
// n of at least 1.
std::vector<float> impulse(size_t n, float height = 1.0f)
{
    std::vector<float> in(n, 0.0f);
    in[0] = height;
    return in;
}

struct Report {
    std::string name;
    int value;
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Report. Failures
// then read like vibrato.upper=127.
void PrintTo(const Report& r, std::ostream* os)
{
    *os << r.name << "=" << r.value;
}

// A tone generator built as engine creation builds it, with the scanner built
// and registered, and every change the controller table reports recorded.
struct ScannerOnToneGenerator {
    ScannerOnToneGenerator()
    {
        // The callback is a plain function pointer, so the lambda captures nothing and gets the
        // list through the user argument. It is installed after the generator was built, so the
        // list starts empty.
        setControlFunctionCallback(b.modules.controls, [](int, const char* name, unsigned char v, cc_assignment*,
                                                         void* user) {
            static_cast<std::vector<Report>*>(user)->push_back({ name, v });
        }, &reports);
    }
    // Gives the block inside the tone generator's record, the same one that the handlers and
    // configuration keys change.
    vibrato_scanner& scanner() { return b.tg->scanner; }

    BuiltToneGenerator b;
    std::vector<Report> reports;
};

// The prefix put before a configuration error. File name and line match the context used by the
// configuration cases below.
std::string context(const char* key, const char* value, const std::string& message)
{
    return std::string("t.cfg:line 4:name ") + key + ":value " + value + ":" + message + "\n";
}

} // namespace

/* ---- build --------------------------------------------------------------- */

TEST(ScannerBuild, PhaseIncrementFollowsTheSampleRate)
{
    // A sweep has 2048 steps with 16 fraction bits, 134217728 units in all. At 7.25 Hz and 48 kHz
    // that gives 7.25 * 134217728 / 48000 = 20272.47, kept as 20272.
    const struct {
        double sampleRate;
        uint32_t increment;
    } cases[] = { { 48000.0, 20272 }, { 44100.0, 22065 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        BareScanner s(c.sampleRate);
        EXPECT_EQ(s.v->phaseIncrement, c.increment);
    }
}

TEST(ScannerBuild, ResetWritesTheStartValues)
{
    BareScanner s;
    EXPECT_EQ(s.v->currentTable, s.v->offsetTableV3);
    EXPECT_EQ(s.v->phase, 0u);
    EXPECT_EQ(s.v->position, 511u);
    EXPECT_EQ(s.v->depthV1Samples, 3.0);
    EXPECT_EQ(s.v->depthV2Samples, 6.0);
    EXPECT_EQ(s.v->depthV3Samples, 9.0);
    EXPECT_EQ(s.v->rateHz, 7.25);
    EXPECT_EQ(s.v->chorus, 0);

    // Allocation runs the reset but not init, so the start values are there while the phase
    // increment is still 0.
    tonegen_module* t = allocTonegen();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scanner.currentTable, t->scanner.offsetTableV3);
    EXPECT_EQ(t->scanner.position, 511u);
    EXPECT_EQ(t->scanner.phaseIncrement, 0u);
    EXPECT_EQ(t->scanner.rateHz, 7.25);
    EXPECT_EQ(t->scanner.depthV3Samples, 9.0);
    freeToneGenerator(t);
}

TEST(ScannerBuild, RebuildClearsTheRingAndChorusButKeepsTheSweep)
{
    // Gives every kept or cleared field a value that differs from its start value, so that a field
    // which init resets can be told from one it leaves alone.
    BareScanner s;
    s.v->currentTable = s.v->offsetTableV1;
    s.v->phase = 12345;
    s.v->position = 7;
    s.v->chorus = scannerChorus;
    s.v->ring[3] = 0.5f;
    // The last slot of the ring, so that clearing too few slots is noticed.
    s.v->ring[1023] = -2.0f;

    init_vibrato(s.v.get());

    EXPECT_EQ(s.v->currentTable, s.v->offsetTableV1);
    EXPECT_EQ(s.v->phase, 12345u);
    EXPECT_EQ(s.v->position, 7u);
    EXPECT_EQ(s.v->chorus, 0);
    for (int i = 0; i < scannerRingSize; ++i)
        ASSERT_EQ(s.v->ring[i], 0.0f) << "slot " << i;
}

TEST(ScannerBuild, DelayTablesSweepBetweenOneAndOnePlusTwiceTheDepth)
{
    // Entries are delays in samples with 16 fraction bits, following 1 + depth + depth * sine. For
    // depth 3 that is 4, 7, 4 and 1 samples at the four quarters, so 7 * 65536 = 458752 at the
    // crest.
    const struct {
        int table;
        double depth;
        uint32_t quarterSteps[4];  // steps 0, 512, 1024, 1536
    } cases[] = {
        { 1, 3.0, { 262144, 458752, 262144, 65536 } },
        { 2, 6.0, { 458752, 851968, 458752, 65536 } },
        { 3, 9.0, { 655360, 1245184, 655360, 65536 } },
    };
    BareScanner s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const uint32_t* t = tableOf(*s.v, c.table);
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(t[q * 512], c.quarterSteps[q]) << "step " << q * 512;
        // The delay never falls below one whole sample.
        const uint32_t lowest = 65536;
        const uint32_t highest = static_cast<uint32_t>(65536 * (2 * c.depth + 1));
        for (int i = 0; i < scannerTableSteps; ++i) {
            ASSERT_GE(t[i], lowest) << "step " << i;
            ASSERT_LE(t[i], highest) << "step " << i;
        }
    }
}

TEST(ScannerBuild, SweepRepeatsAfter6621SamplesAt48kHz)
{
    // 6620 increments reach 134200640, still short of the full 134217728, so the phase has not
    // wrapped yet. The ring position moves by one a sample and wraps at 1024 on its own: 511 +
    // 6620 gives 987.
    BareScanner s;
    std::vector<float> silence(6620, 0.0f);
    render(s.v.get(), silence);
    EXPECT_EQ(s.v->phase, 6620u * 20272u);
    EXPECT_EQ(s.v->position, (511u + 6620u) % 1024u);

    render(s.v.get(), { 0.0f });
    // The wrap subtracts the table length and keeps the remainder: 134220912 - 134217728 leaves
    // 3184. Going back to 0 would make the sweep slightly too slow.
    EXPECT_EQ(s.v->phase, 6621u * 20272u - 2048u * 65536u);
}

/* ---- rendering ----------------------------------------------------------- */

TEST(ScannerRender, ImpulseComesOutAfterTheTableDelay)
{
    // Step 0 of V3 delays by 10 samples and the crest by 19. The whole impulse must arrive in one
    // sample although the sweep moves on meanwhile, so the delay is the one read when the sample
    // enters.
    const struct {
        const char* name;
        int knob;  // -1: the fresh block's own setting
        uint32_t step;
        std::vector<std::pair<size_t, float>> heard;  // every non-zero output
    } cases[] = {
        { "fresh block runs as V3", -1, 0, { { 10, 1.0f } } },
        { "V3 at step 0", 92, 0, { { 10, 1.0f } } },
        { "C3 at step 0", 115, 0, { { 0, chorusGain }, { 10, chorusGain } } },
        { "V3 at the crest", 100, 512, { { 19, 1.0f } } },
        { "V3 at the trough", 114, 1536, { { 1, 1.0f } } },
        { "V1 at the crest", 0, 512, { { 7, 1.0f } } },
        { "C2 at step 0", 69, 0, { { 0, chorusGain }, { 7, chorusGain } } },
        { "V2 at step 1024", 46, 1024, { { 7, 1.0f } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerOnToneGenerator s;
        if (c.knob >= 0)
            setVibratoFromMIDI(s.b.tg, static_cast<unsigned char>(c.knob));
        // The step number sits above the 16 fraction bits, so the sweep starts exactly on that
        // step.
        s.scanner().phase = c.step << 16;

        const std::vector<float> out = render(&s.scanner(), impulse(64));

        std::vector<float> expected(64, 0.0f);
        for (const auto& [at, value] : c.heard)
            expected[at] = value;
        EXPECT_EQ(out, expected);
    }
}

TEST(ScannerRender, FractionalDelaySplitsTheSampleBetweenTwoSlots)
{
    // A depth of 1.5 delays by 2.5 samples at step 0, so the sample is halved between outputs 2
    // and 3. With 0.25 the delay is 1.25: three quarters arrive at output 1 and one quarter at
    // output 2.
    const struct {
        double depth;    // step 0 delays by depth + 1 samples
        size_t first;    // whole part of the delay
        float nearShare;  // of the input, at the first slot; the rest one later
    } cases[] = { { 1.5, 2, 0.5f }, { 0.25, 1, 0.75f }, { 4.75, 5, 0.25f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        BareScanner s;
        s.v->depthV3Samples = c.depth;
        // Setting the depth alone changes nothing that is heard. The table has to be built again
        // from it.
        init_vibrato(s.v.get());

        const std::vector<float> out = render(s.v.get(), impulse(16, 0.8f));

        for (size_t i = 0; i < out.size(); ++i) {
            const float expected = i == c.first ? 0.8f * c.nearShare : i == c.first + 1 ? 0.8f * (1 - c.nearShare) : 0;
            EXPECT_NEAR(out[i], expected, 1e-7f) << "sample " << i;
        }
    }
}

TEST(ScannerRender, ProcessingInPiecesMatchesOneCall)
{
    // 3000 samples take the write position round the ring of 1024 more than twice, so wraps happen
    // at many places within the pieces.
    std::vector<float> in(3000);
    uint32_t seed = 12345;
    for (size_t i = 0; i < in.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The shifted seed has 24 bits, which a float holds exactly, and lands in 0 to 0.5. The
        // input is therefore the same on every run.
        in[i] = 0.5f * std::sin(0.07f * static_cast<float>(i)) + static_cast<float>(seed >> 8) / 33554432.0f;
    }
    for (int knob : { 50, 80, 120 }) {
        SCOPED_TRACE(knob);
        // Two separate generators, because rendering moves the phase and fills the ring. The knob
        // values stand for V2, C2 and C3.
        ScannerOnToneGenerator whole, pieces;
        setVibratoFromMIDI(whole.b.tg, static_cast<unsigned char>(knob));
        setVibratoFromMIDI(pieces.b.tg, static_cast<unsigned char>(knob));

        const std::vector<float> expected = render(&whole.scanner(), in);

        std::vector<float> out(in.size(), -1.0f);
        // Single samples, odd sizes, a whole fragment and an empty call, which must change
        // nothing. The other sizes move the loop on, so it ends in spite of the 0.
        const size_t sizes[] = { 1, 7, 128, 63, 0, 200 };
        size_t done = 0;
        for (int k = 0; done < in.size(); ++k) {
            const size_t n = std::min(sizes[k % 6], in.size() - done);
            vibratoProc(&pieces.scanner(), in.data() + done, out.data() + done, n);
            done += n;
        }
        // Compared bit for bit: phase, position and ring must carry all that is needed from one
        // call to the next.
        EXPECT_EQ(out, expected);
        EXPECT_EQ(pieces.scanner().phase, whole.scanner().phase);
        EXPECT_EQ(pieces.scanner().position, whole.scanner().position);
    }
}

/* ---- controller functions ------------------------------------------------ */

TEST(ScannerControllers, RegisteredForTheToneGenerator)
{
    ScannerOnToneGenerator s;
    const struct {
        const char* name;
        control_function handler;
    } cases[] = {
        { "vibrato.knob", setVibratoFromMIDI },
        { "vibrato.routing", setVibratoRoutingFromMIDI },
        { "vibrato.upper", setVibratoUpperFromMIDI },
        { "vibrato.lower", setVibratoLowerFromMIDI },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The registered handler is compared by address and the module with this generator, so the
        // name is bound both to the right function and to the right instance.
        const control_function_entry& e = s.b.modules.controls->functions[getCCFunctionId(c.name)];
        EXPECT_EQ(e.handler, c.handler);
        EXPECT_EQ(e.module, s.b.tg);
    }
}

TEST(ScannerControllers, KnobSelectsTableAndModeAndKeepsTheSweep)
{
    // The knob has six positions of 23 values each, V1, C1, V2, C2, V3, C3, the last one cut short
    // at 127. For example 68 / 23 is 2, plain V2, while 69 / 23 is 3, the same table with chorus.
    const struct {
        int value;
        int table;
        int chorus;
    } cases[] = {
        { 0, 1, 0 },    { 22, 1, 0 },   { 23, 1, 128 }, { 45, 1, 128 }, { 46, 2, 0 },    { 68, 2, 0 },
        { 69, 2, 128 }, { 91, 2, 128 }, { 92, 3, 0 },   { 114, 3, 0 },  { 115, 3, 128 }, { 127, 3, 128 },
    };
    ScannerOnToneGenerator s;
    // Values unlike the start state, so any restart of the sweep or clearing of the ring would
    // show. Turning the knob while playing must only swap table and mode.
    s.scanner().phase = 777;
    s.scanner().position = 100;
    s.scanner().ring[105] = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        callMIDIControlFunction(s.b.modules.controls, "vibrato.knob", c.value);
        EXPECT_EQ(s.scanner().currentTable, tableOf(s.scanner(), c.table));
        EXPECT_EQ(s.scanner().chorus, c.chorus);
        EXPECT_EQ(s.scanner().phase, 777u);
        EXPECT_EQ(s.scanner().position, 100u);
        EXPECT_EQ(s.scanner().ring[105], 0.25f);
    }
}

TEST(ScannerControllers, RoutingSetsBothManualsAndReportsEach)
{
    // The value divided by 32 gives two bits, upper as 2 and lower as 1: 64 gives 2, upper only,
    // and 96 gives 3, both.
    const struct {
        int value;
        bool upper, lower;
    } cases[] = {
        { 0, false, false }, { 31, false, false }, { 32, false, true }, { 63, false, true },
        { 64, true, false }, { 95, true, false },  { 96, true, true },  { 127, true, true },
    };
    ScannerOnToneGenerator s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const uint32_t expected = (c.upper ? routeUpperVibrato : 0) | (c.lower ? routeLowerVibrato : 0);
        // Start from the opposite routing, with percussion on, which the
        // scanner's functions must leave alone.
        s.b.tg->routing = (~expected & 3u) | routePercussion;
        s.reports.clear();

        setVibratoRoutingFromMIDI(s.b.tg, static_cast<unsigned char>(c.value));

        EXPECT_EQ(static_cast<uint32_t>(getVibratoRouting(s.b.tg)), expected);
        EXPECT_EQ(s.b.tg->routing & routePercussion, routePercussion);
        // Both manuals are reported, upper first, including one that is switched off. The
        // selector's own value is missing because the handler is called directly and not through
        // the controller table.
        const std::vector<Report> reported = { { "vibrato.upper", c.upper ? 127 : 0 },
                                               { "vibrato.lower", c.lower ? 127 : 0 } };
        EXPECT_EQ(s.reports, reported);
    }
}

TEST(ScannerControllers, ManualSwitchReportsTheRoutingSelector)
{
    // A manual switch is on from 64 upwards. It changes its own bit and leaves the other manual as
    // it was.
    const struct {
        const char* name;
        uint32_t before;
        control_function handler;
        int value;
        uint32_t after;
    } cases[] = {
        { "lower 63 with upper only", 2, setVibratoLowerFromMIDI, 63, 2 },
        { "lower 64 with upper only", 2, setVibratoLowerFromMIDI, 64, 3 },
        { "lower 0 with both", 3, setVibratoLowerFromMIDI, 0, 2 },
        { "lower 127 with none", 0, setVibratoLowerFromMIDI, 127, 1 },
        { "upper 63 with both", 3, setVibratoUpperFromMIDI, 63, 1 },
        { "upper 64 with none", 0, setVibratoUpperFromMIDI, 64, 2 },
        { "upper 0 with none", 0, setVibratoUpperFromMIDI, 0, 0 },
    };
    ScannerOnToneGenerator s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.b.tg->routing = c.before | routePercussion;
        s.reports.clear();

        c.handler(s.b.tg, static_cast<unsigned char>(c.value));

        EXPECT_EQ(static_cast<uint32_t>(getVibratoRouting(s.b.tg)), c.after);
        EXPECT_EQ(s.b.tg->routing & routePercussion, routePercussion);
        // Shifting by 5 gives the lowest selector value for that routing, 3 becoming 96, so
        // sending it back would select the same routing. It is reported even when the switch
        // changed nothing.
        const std::vector<Report> reported = { { "vibrato.routing", static_cast<int>(c.after << 5) } };
        EXPECT_EQ(s.reports, reported);
    }
}

TEST(ScannerControllers, LowerSwitchThroughTheTableAfterUpperOnly)
{
    // Goes through the controller table this time, which adds a report of its own for the function
    // that was called.
    ScannerOnToneGenerator s;
    callMIDIControlFunction(s.b.modules.controls, "vibrato.routing", 64);
    s.reports.clear();

    callMIDIControlFunction(s.b.modules.controls, "vibrato.lower", 63);
    EXPECT_EQ(getVibratoRouting(s.b.tg), 2);
    callMIDIControlFunction(s.b.modules.controls, "vibrato.lower", 64);
    EXPECT_EQ(getVibratoRouting(s.b.tg), 3);

    // The handler runs before the table reports, so the selector's new value comes ahead of the
    // switch that caused it. The switch is reported with the value received, 63 or 64, not as 0 or
    // 127.
    const std::vector<Report> reported = {
        { "vibrato.routing", 64 }, { "vibrato.lower", 63 }, { "vibrato.routing", 96 }, { "vibrato.lower", 64 }
    };
    EXPECT_EQ(s.reports, reported);
}

/* ---- configuration ------------------------------------------------------- */

TEST(ScannerConfig, KeysAndRejectedValues)
{
    const std::string rateRange = "real value out of range (4.000000 -- 22.000000)";
    const std::string depthRange = "real value out of range (0.000000 -- 12.000000)";
    // Each row checks the result, the text on the error stream and the scanner afterwards. A
    // rejected value must leave both the setting and what was computed from it untouched.
    const struct {
        const char* name;
        const char* key;
        const char* value;
        int result;
        std::string err;
        std::function<bool(const vibrato_scanner&)> holds;
    } cases[] = {
        { "rate below range", "scanner.hz", "3", 0, context("scanner.hz", "3", rateRange),
          [](auto& v) { return v.rateHz == 7.25 && v.phaseIncrement == 20272; } },
        { "rate above range", "scanner.hz", "22.5", 0, context("scanner.hz", "22.5", rateRange),
          [](auto& v) { return v.rateHz == 7.25 && v.phaseIncrement == 20272; } },
        { "rate unparsable", "scanner.hz", "fast", 0, context("scanner.hz", "fast", "value is not a real"),
          [](auto& v) { return v.rateHz == 7.25 && v.phaseIncrement == 20272; } },
        { "rate at the top", "scanner.hz", "22", 1, "",
          [](auto& v) { return v.rateHz == 22.0 && v.phaseIncrement == 61516; } },
        { "rate key in capitals", "SCANNER.HZ", "10", 1, "",
          [](auto& v) { return v.rateHz == 10.0 && v.phaseIncrement == 27962; } },
        { "V1 depth rebuilds its table only", "scanner.modulation.v1", "12", 1, "",
          [](auto& v) {
              // Step 512 is the crest, 1 + 2 * 12 = 25 samples for the new depth. The other two
              // tables must still show the crests of their default depths.
              return v.depthV1Samples == 12.0 && v.offsetTableV1[512] == 25u * 65536u &&
                     v.offsetTableV2[512] == 851968u && v.offsetTableV3[512] == 1245184u;
          } },
        { "V1 depth above range", "scanner.modulation.v1", "12.5", 0,
          context("scanner.modulation.v1", "12.5", depthRange),
          [](auto& v) { return v.depthV1Samples == 3.0 && v.offsetTableV1[512] == 458752u; } },
        { "V2 depth below range", "scanner.modulation.v2", "-1", 0, context("scanner.modulation.v2", "-1", depthRange),
          [](auto& v) { return v.depthV2Samples == 6.0 && v.offsetTableV2[512] == 851968u; } },
        { "V2 depth 0 stops the sweep at one sample", "scanner.modulation.v2", "0", 1, "",
          [](auto& v) { return v.depthV2Samples == 0.0 && v.offsetTableV2[0] == 65536u && v.offsetTableV2[512] == 65536u; } },
        { "V3 depth above range", "scanner.modulation.v3", "13", -1, context("scanner.modulation.v3", "13", depthRange),
          [](auto& v) { return v.depthV3Samples == 9.0 && v.offsetTableV3[0] == 655360u; } },
        { "V3 depth unparsable", "scanner.modulation.v3", "x", -1,
          context("scanner.modulation.v3", "x", "value is not a real"),
          [](auto& v) { return v.depthV3Samples == 9.0; } },
        { "V3 depth", "scanner.modulation.v3", "4.5", 1, "",
          [](auto& v) { return v.depthV3Samples == 4.5 && v.offsetTableV3[0] == 360448u; } },
        { "unknown scanner key", "scanner.modulation.v4", "1", 0, "",
          [](auto& v) { return v.depthV3Samples == 9.0 && v.rateHz == 7.25; } },
        { "another module's key", "osc.tuning", "440", 0, "", [](auto& v) { return v.rateHz == 7.25; } },
    };
    ScannerOnToneGenerator s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the defaults back before each row, so unlike the setter tests a row does not depend
        // on those before it. Reset comes first, as init reads its values.
        reset_vibrato(&s.scanner());
        init_vibrato(&s.scanner());
        const configfile_context cfg = { "t.cfg", 4, c.key, c.value };
        // Has to exist before the call, so that the message is caught.
        OutputCapture cap;
        EXPECT_EQ(scannerConfig(s.b.tg, &cfg), c.result);
        EXPECT_EQ(cap.err.take(), c.err);
        EXPECT_TRUE(c.holds(s.scanner()));
    }
}

TEST(ScannerConfig, ClaimedThroughTheParserAndRemembered)
{
    ScannerOnToneGenerator s;
    // Here the keys pass through the parser, which acts on the module's result: for 0 it adds the
    // line that nobody claimed the key and does not remember it, while for the other results shown
    // the pair is remembered.
    const struct {
        const char* key;
        const char* value;
        int result;
        std::string err;
        bool remembered;
    } cases[] = {
        { "scanner.hz", "3", 0,
          "---internal config---:line 0:name scanner.hz:value 3:real value out of range (4.000000 -- 22.000000)\n"
          "---internal config---:0:scanner.hz=3:Not claimed by any module.\n",
          false },
        { "scanner.modulation.v3", "13", -1,
          "---internal config---:line 0:name scanner.modulation.v3:value 13:real value out of range (0.000000 -- "
          "12.000000)\n",
          true },
        { "scanner.hz", "8", 1, "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        OutputCapture cap;
        EXPECT_EQ(s.b.set(c.key, c.value), c.result);
        EXPECT_EQ(cap.err.take(), c.err);
        bool found = false;
        // The walk stops at the entry that has no successor, so the name and value of that last
        // entry are never read.
        for (const running_config_entry* e = s.b.modules.state->entries; e && e->next; e = e->next)
            found = found || (strcmp(e->name, c.key) == 0 && strcmp(e->value, c.value) == 0);
        EXPECT_EQ(found, c.remembered);
    }
    // The last row was accepted, and the one rate rejected before it left no trace.
    EXPECT_EQ(s.scanner().rateHz, 8.0);
}

TEST(ScannerConfig, DepthReadAfterTheBuildIsHeardAtOnce)
{
    ScannerOnToneGenerator s;
    // The fixture is already built, so the key itself has to rebuild the table. At step 0 a depth
    // of 4 delays by 4 + 1 = 5 samples.
    ASSERT_EQ(s.b.set("scanner.modulation.v3", "4"), 1);
    s.scanner().phase = 0;

    const std::vector<float> out = render(&s.scanner(), impulse(32));

    std::vector<float> expected(32, 0.0f);
    expected[5] = 1.0f;
    EXPECT_EQ(out, expected);
}

/* ---- documentation ------------------------------------------------------- */

TEST(ScannerDoc, RowsAsDocumented)
{
    const struct {
        const char* name;
        const char* dflt;
        const char* desc;
        float min, max;
    } expected[] = {
        { "scanner.hz", "7.25", "Frequency of the vibrato scanner", 4, 22 },
        { "scanner.modulation.v1", "3.0", "Amount of modulation for vibrato/chorus 1 setting", 0, 12 },
        { "scanner.modulation.v2", "6.0", "Amount of modulation for vibrato/chorus 2 setting", 0, 12 },
        { "scanner.modulation.v3", "9.0", "Amount of modulation for vibrato/chorus 3 setting", 0, 12 },
    };
    const config_doc_row* rows = scannerDoc();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        // Stops here if the table ends early, because the string comparisons below would otherwise
        // read the closing row.
        ASSERT_NE(rows[i].name, nullptr);
        EXPECT_STREQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].type, CFG_DOUBLE);
        EXPECT_STREQ(rows[i].dflt, expected[i].dflt);
        EXPECT_STREQ(rows[i].desc, expected[i].desc);
        EXPECT_STREQ(rows[i].unit, "Hz");
        EXPECT_EQ(rows[i].min, expected[i].min);
        EXPECT_EQ(rows[i].max, expected[i].max);
        EXPECT_EQ(rows[i].step, 0.5f);
    }
    // A row with a null name ends the table, so this also fails when a row was added that is not
    // listed above.
    EXPECT_EQ(rows[std::size(expected)].name, nullptr);
}
