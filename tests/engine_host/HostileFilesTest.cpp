// Hostile configuration and programme files, and a flood of key events:
// none may hang, mute or fool the engine. Every case runs in a child process
// under a time limit, so a hang fails the case instead of stalling the suite.
#include "engine/cfgParser.h"
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine_host/engine_instance.h"
#include "engine_host/midiDispatch.h"

#include "Capture.h"
#include "HostModules.h"
#include "TempFiles.h"
#include "TestAudioDevice.h"
#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The limit applies to each case on its own, as the test body hands it over once per parameter.
constexpr int timeLimitSeconds = 60;

// Collects what a check found, as text the parent can report.
struct Findings {
    // Empty text is the passing result. Checks append and carry on, so one run reports every
    // mismatch it meets.
    std::string text;
    // Needs only == between the two types. The values are not printed, so they need no stream
    // operator.
    template <typename A, typename B>
    void equal(const A& actual, const B& expected, const std::string& what)
    {
        if (!(actual == expected))
            text += what + ": not as expected\n";
    }
    // Prints the whole text searched, so a failure shows what the engine said instead.
    void contains(const std::string& haystack, const std::string& needle, const std::string& what)
    {
        if (haystack.find(needle) == std::string::npos)
            text += what + ": \"" + needle + "\" missing from:\n" + haystack + "\n";
    }
    void that(bool condition, const std::string& what)
    {
        if (!condition)
            text += what + "\n";
    }
};

// Counts overlapping matches too, because the search resumes one character after each hit: "aa"
// occurs twice in "aaa".
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/* ---- levels beyond what a float holds -------------------------------------- */

// The key is refused with its range message, and every upper key still
// sounds, finite, through the tone generator built after it.
std::string levelBeyondFloat(const std::string& key, const std::string& value)
{
    // Findings stands outside the inner block, so the directory and the capture are destroyed
    // before the text is returned.
    Findings f;
    {
        TempDir dir;
        const std::string path = dir.write("hostile.cfg", key + " = " + value + "\n");
        // The modules are allocated by hand, with no MIDI or programme part, and the file is read
        // between allocation and buildModules. Nothing owns them here, so freeModules has to be
        // called at the end.
        corvanthe_modules m {};
        f.that(allocModules(&m, moduleToneGenerator, nullptr), "allocation");
        OutputCapture cap;
        // A refused value does not fail the file. The result stays 0 and the refusal shows only on
        // standard error.
        f.equal(parseConfigurationFile(&m, path.c_str()), 0, "file read");
        f.equal(cap.err.take(), path + ":line 1:name " + key + ":value " + value +
                                    ":real value out of range (-1000.000000 -- 1000.000000)\n",
                "range message");
        // The same pair, given directly to the claimers, shows the refusal that the file's result
        // hides: -1 means that a module knows the key but rejects the value.
        f.equal(evaluateConfigKeyValue(&m, key.c_str(), value.c_str()), -1, "claimer's answer");
        buildModules(&m, 48000.0);
        // All nine drawbars of manual 0 are out, so a spoilt level on any of them can reach the
        // output.
        const int allOut[busesPerManual] = { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
        setDrawBars(&m, 0, allOut);
        // Keys 0 to 60 are all struck, since some of the levels name a single key, such as k24,
        // and the damage might be heard only there.
        for (int k = 0; k <= 60; ++k)
            oscKeyOn(m.tonegen, static_cast<unsigned char>(k));
        float peak = 0.0f;
        // Finiteness needs a flag of its own. std::max(peak, NaN) keeps the old peak, because
        // comparing with NaN is false, so the peak alone would hide a NaN. Once false, the flag
        // stays false.
        bool finite = true;
        float out[fragmentFrames];
        for (int i = 0; i < 20; ++i) {
            oscGenerateFragment(m.tonegen, out);
            for (float s : out) {
                finite = finite && std::isfinite(s);
                peak = std::max(peak, std::fabs(s));
            }
        }
        f.that(finite, "a sample is not finite");
        // The peak is taken over all twenty fragments, so the sound may start late but must rise
        // above 0.01 at some point.
        f.that(peak > 0.01f, "the organ is mute");
        cap.out.take();
        freeModules(&m);
    }
    return f.text;
}

/* ---- loads that multiply -------------------------------------------------- */

// Sixteen files that each read the next four times: 4^15 reads unbounded.
std::string nestedReadsMultiply()
{
    Findings f;
    {
        TempDir dir;
        // Appended, not "f" + number: GCC 12 warns of an overlap that cannot be.
        const auto relative = [](int i) {
            std::string name = "f";
            name += std::to_string(i);
            name += ".cfg";
            return name;
        };
        // Gives the full path, which config.read lines and messages use, while dir.write takes the
        // relative name.
        auto name = [&](int i) { return dir.file(relative(i)); };
        // Files 1 to 15 hold four reads of the next file. File 16 ends the chain with four plain
        // keys, so reading could finish if it were not bounded.
        for (int i = 1; i <= 16; ++i) {
            std::string text;
            for (int line = 0; line < 4; ++line)
                text += i < 16 ? "config.read = " + name(i + 1) + "\n" : "deep.key = 1\n";
            dir.write(relative(i), text);
        }
        // Where the 257th opening is asked for, reading depth first.
        int opened = 0;
        std::string stopAt;
        std::function<bool(int)> open = [&](int i) {
            ++opened;
            for (int line = 1; line <= 4 && i < 16; ++line) {
                // Tested before the next opening is counted, so the place recorded is the reading
                // file and its line, not the file that would have been opened.
                if (opened == maxFilesPerLoad) {
                    stopAt = name(i) + ":line " + std::to_string(line);
                    return false;
                }
                // False passes up through every level, so no outer file goes on to its next line
                // after the stop.
                if (!open(i + 1))
                    return false;
            }
            return true;
        };
        // The outermost file counts as the first opening.
        open(1);

        // Built before the capture starts, so nothing printed while building can mix with the
        // parser's messages.
        HostModules h(0);
        OutputCapture cap;
        // Reaching a bound fails the whole load with -1, whereas a refused value leaves the result
        // at 0.
        f.equal(parseConfigurationFile(&h.modules, name(1).c_str()), -1, "result");
        const std::string err = cap.err.take();
        f.contains(err, stopAt + ": configuration read stopped: more than 256 files opened.\n", "stop message");
        // The stop happens many files deep. A second message would mean that an outer file
        // reported it again or kept reading.
        f.equal(count(err, "configuration read stopped"), 1, "one stop message");
    }
    return f.text;
}

// A file that reads a 1 MiB file seventy times.
std::string readsBeyondTheByteBound()
{
    Findings f;
    {
        TempDir dir;
        // 1024 lines of 1023 characters plus a newline make exactly 1 MiB. Each line is a comment,
        // so the file sets no keys and only its size matters.
        std::string big;
        for (int line = 0; line < 1024; ++line)
            big += std::string(1023, '#') + "\n";
        const std::string bigPath = dir.write("big.cfg", big);
        std::string outer;
        // Seventy reads pass 64 MiB but open only 71 files, so the limit of 256 files cannot be
        // what stops the load.
        for (int i = 0; i < 70; ++i)
            outer += "config.read = " + bigPath + "\n";
        const std::string outerPath = dir.write("outer.cfg", outer);

        HostModules h(0);
        OutputCapture cap;
        f.equal(parseConfigurationFile(&h.modules, outerPath.c_str()), -1, "result");
        const std::string err = cap.err.take();
        // The bound is met inside the big file, so that file is named and not the outer one. The
        // line number is left open.
        f.contains(err, bigPath + ":line ", "the message names the file");
        f.contains(err, ": configuration read stopped: more than 64 MiB read.\n", "stop message");
        f.equal(count(err, "configuration read stopped"), 1, "one stop message");
    }
    return f.text;
}

/* ---- files that are not regular ------------------------------------------- */

enum class Road { creation, loadConfig, configRead, programRead };

// Whatever is not a regular file is refused by name, and nothing reads from it.
std::string notARegularFile(Road road, const std::string& kind)
{
    Findings f;
    {
        TestAudioDevice device;
        // The directory belongs to the device's home, so this reference is valid only while the
        // device lives.
        const TempDir& dir = device.home().tree();
        // For the two devices the kind is itself the path. The other kinds replace it below.
        std::string path = kind;
        if (kind == "fifo") {
            // Nobody opens the pipe for writing. A plain blocking open for reading would wait for
            // a writer, so such a reader would run into the time limit.
            path = dir.file("pipe.cfg");
            f.equal(mkfifo(path.c_str(), 0600), 0, "mkfifo");
        } else if (kind == "directory") {
            path = dir.path();
        }
        const std::string refusal = path + ": not a regular file\n";
        OutputCapture cap;
        switch (road) {
        case Road::creation: {
            const corvanthe_engine_config config { 48000, 256, -1, path.c_str() };
            // A refused configuration file does not stop creation. The caller gets an engine, and
            // the failure shows only in the messages.
            corvanthe_engine* e = corvanthe_engine_create(&config);
            f.that(e != nullptr, "the engine is still created");
            const std::string err = cap.err.take();
            f.contains(err, refusal, "refusal");
            f.contains(err, "[Corvanthe Audio Engine] ERROR: Failed to load config file\n", "report");
            corvanthe_engine_destroy(e);
            break;
        }
        case Road::loadConfig: {
            const corvanthe_engine_config config { 48000, 256, -1, nullptr };
            corvanthe_engine* e = corvanthe_engine_create(&config);
            // Drops what creation printed, so that the comparison below can be exact.
            cap.err.take();
            // Here 0 is the failure, the opposite of parseConfigurationFile, where 0 means that
            // the file was read.
            f.equal(corvanthe_engine_load_config(e, path.c_str()), 0, "result");
            f.equal(cap.err.take(), refusal + "[Corvanthe Audio Engine] ERROR: Failed to load config file\n",
                    "refusal and report");
            corvanthe_engine_destroy(e);
            break;
        }
        case Road::configRead:
        case Road::programRead: {
            HostModules h(0);
            const std::string directive = road == Road::configRead ? "config.read" : "program.read";
            // The second line is a probe. No module claims after.key, so its report, numbered 2,
            // proves that reading went on after the refusal.
            const std::string outer = dir.write("outer.cfg", directive + " = " + path + "\nafter.key = 1\n");
            f.equal(parseConfigurationFile(&h.modules, outer.c_str()), 0, "the outer file is read");
            f.equal(cap.err.take(), refusal + outer + ":2:after.key=1:Not claimed by any module.\n",
                    "refusal, then the next line");
            if (road == Road::programRead) {
                // The directive does not pass the programme reader's result on to the outer file,
                // so the reader is called directly to see its own code, 2.
                f.equal(loadProgrammeFile(h.progs, path.c_str()), 2, "the reader refuses it too");
                f.equal(cap.err.take(), refusal, "its refusal");
            }
            break;
        }
        }
        cap.out.take();
    }
    return f.text;
}

/* ---- a flood of key events ------------------------------------------------ */

void send(HostModules& h, std::initializer_list<uint8_t> bytes)
{
    // The bytes go over in one call, so a message is never split between calls.
    const std::vector<uint8_t> b(bytes);
    parse_raw_midi_data(h.targets(), b.data(), b.size());
}

// True only when every entry on every channel is noKey, so a strike left behind on an unexpected
// channel is found too.
bool noStrikeRecorded(const HostModules& h)
{
    for (const auto& channel : h.midicfg->struck_key)
        for (uint8_t key : channel)
            if (key != noKey)
                return false;
    return true;
}

// Renders all the fragments but measures only those from index skip on. With 4 and 1, the first is
// left to the release and the other three are measured.
float peakOfFragments(tonegen_module* t, int fragments, int skip)
{
    float out[fragmentFrames];
    float peak = 0.0f;
    for (int i = 0; i < fragments; ++i) {
        oscGenerateFragment(t, out);
        if (i >= skip)
            for (float s : out)
                peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

// 61 held notes, then strikes again with no fragment rendered between: the
// key ring fills, and the panic still releases every key.
std::string panicAfterAFullKeyRing()
{
    Findings f;
    HostModules h(moduleToneGenerator);
    tonegen_module* t = h.modules.tonegen;
    // On channel 0 with the default tables, notes 36 to 96 are keys 0 to 60, the whole upper
    // manual.
    for (uint8_t n = 36; n <= 96; ++n)
        send(h, { 0x90, n, 100 });
    // The notes go round the same 61 keys: i = 60 gives note 96 and i = 61 gives 36 again. Only
    // rendering would empty the ring, and none happens here.
    for (int i = 0; i < 2000; ++i)
        send(h, { 0x90, static_cast<uint8_t>(36 + i % 61), 100 });
    // Guards the premise: if no event was dropped, the checks below would prove nothing about a
    // full ring.
    f.that(t->keyQueueDropped > 0, "the ring did not fill");
    midi_panic(h.targets());
    // Read before any fragment is rendered, so the count must already be zero when the panic
    // returns.
    f.equal(t->keysDown, 0, "keys held after the panic");
    f.that(noStrikeRecorded(h), "a strike is still recorded");
    // Exactly zero, not merely quiet: from the second fragment on, no trace of a key may be left.
    f.equal(peakOfFragments(t, 4, 1), 0.0f, "sound after the release");
    return f.text;
}

// A note-off that comes while the ring is full still releases its key.
std::string noteOffIntoAFullKeyRing()
{
    Findings f;
    HostModules h(moduleToneGenerator);
    tonegen_module* t = h.modules.tonegen;
    // Key 60 goes down while the ring still has room, and 62 is then struck until events are
    // dropped, so both situations get a release.
    send(h, { 0x90, 60, 100 });
    for (int i = 0; i < 2000; ++i)
        send(h, { 0x90, 62, 100 });
    f.that(t->keyQueueDropped > 0, "the ring did not fill");
    // Both forms of release are used: a note-on with velocity 0, which MIDI defines as a note-off,
    // and a real note-off.
    send(h, { 0x90, 62, 0 });
    send(h, { 0x80, 60, 0 });
    f.equal(t->keysDown, 0, "keys held after the note-offs");
    f.that(noStrikeRecorded(h), "a strike is still recorded");
    f.equal(peakOfFragments(t, 4, 1), 0.0f, "sound after the release");
    return f.text;
}

/* ---- the table ------------------------------------------------------------ */

struct HostileCase {
    // Becomes part of the test's name, where only letters, digits and underscores are allowed.
    // That is why the kinds carry a name beside their path.
    std::string name;
    std::function<std::string()> check;
};

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> cases;
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The 1e308 rows come
    // near the largest double, about 1.8e308. The crosstalk row hides its level in the third
    // field, and the message must still quote the whole value.
    const struct {
        const char* name;
        const char* key;
        const char* value;
    } levels[] = {
        { "harmonic", "osc.harmonic.3", "1e39" },
        { "harmonicOfAWheel", "osc.harmonic.w30.f2", "1e39" },
        { "terminal", "osc.terminal.t30.w31", "1e39" },
        { "taper", "osc.taper.k24.b2.t30", "1e39" },
        { "crosstalk", "osc.crosstalk.k24", "2:30:1e39" },
        { "harmonicAtDoubleMax", "osc.harmonic.2", "1e308" },
        { "taperAtMinusDoubleMax", "osc.taper.k24.b2.t30", "-1e308" },
        { "percussionGain", "osc.perc.gain", "1e39" },
    };
    for (const auto& l : levels) {
        // Copied into strings that the closure owns, because the check runs long after this loop
        // variable is gone.
        const std::string key = l.key, value = l.value;
        cases.push_back({ std::string("levelBeyondFloat_") + l.name, [key, value] { return levelBeyondFloat(key, value); } });
    }
    cases.push_back({ "nestedReadsMultiply", nestedReadsMultiply });
    cases.push_back({ "readsBeyondTheByteBound", readsBeyondTheByteBound });
    const struct {
        Road road;
        const char* name;
    } roads[] = { { Road::creation, "creation" }, { Road::loadConfig, "loadConfig" },
                  { Road::configRead, "configRead" }, { Road::programRead, "programRead" } };
    const struct {
        const char* path;
        const char* name;
    } kinds[] = { { "fifo", "fifo" }, { "/dev/zero", "devZero" }, { "/dev/urandom", "devUrandom" },
                  { "directory", "directory" } };
    // Every road meets every kind, sixteen cases in all, and the joined names stay unique as the
    // suite requires.
    for (const auto& r : roads)
        for (const auto& k : kinds) {
            const Road road = r.road;
            const std::string path = k.path;
            cases.push_back({ std::string(r.name) + "_" + k.name, [road, path] { return notARegularFile(road, path); } });
        }
    cases.push_back({ "panicAfterAFullKeyRing", panicAfterAFullKeyRing });
    cases.push_back({ "noteOffIntoAFullKeyRing", noteOffIntoAFullKeyRing });
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase. Without it, a failure would print the object's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, neverHangMuteOrFoolTheEngine)
{
    // The check returns its findings as text, so a failure prints them as the difference from the
    // empty string.
    EXPECT_EQ(runWithTimeLimit(timeLimitSeconds, GetParam().check), "");
}

// Listing the cases only builds closures. Files, engines and pipes come into being when a check
// runs.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
