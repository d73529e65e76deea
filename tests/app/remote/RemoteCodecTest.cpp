/*
 * Checks the line protocol between phone and console from both sides. One table feeds single lines
 * to the parser and compares each field of the command that comes out, or expects a refusal. The
 * lines the console writes are read back with JUCE's own JSON parser, and some are compared byte
 * for byte. The line splitter, which cuts a byte stream into the lines the parser takes, is tested
 * with different piece sizes and at its length cap. A last test runs random bytes through splitter
 * and parser together.
 */
#include "remote/LineSplitter.h"
#include "remote/RemoteCodec.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <random>

using corvanthe::LineSplitter;
using corvanthe::RemoteCodec;
using corvanthe::RemoteCommand;
using T = RemoteCommand::Type;

namespace {

// One line and what the parser must make of it. For a refused line the expected command is left at
// its defaults and never looked at.
struct ParseCase {
    const char* name;
    std::string line;
    bool accepted;
    RemoteCommand expected;
};

// Starts from a default command and changes only what the filler sets, so a row also demands that
// fields it does not mention keep their defaults.
RemoteCommand make(T type, std::function<void(RemoteCommand&)> fill = {})
{
    RemoteCommand c;
    c.type = type;
    if (fill)
        fill(c);
    return c;
}

std::string big(size_t n, char c) { return std::string(n, c); }

std::vector<ParseCase> parseCases()
{
    // Numbers beyond int must stop at these ends and not wrap: 4294967298 is 2^32 + 2, which a
    // plain cast to 32 bits would turn into a plausible index of 2.
    const int intMax = std::numeric_limits<int>::max();
    const int intMin = std::numeric_limits<int>::min();
    // A bad field does not refuse the line: a missing, wrongly typed or unreadable one leaves the
    // default, fractions are cut (80.9 gives 80), and numbers in quotes count. 1e300 clamps to the
    // largest int, whereas 1e999, which overflows a double, gives the default. Bad JSON refuses
    // the line even when the damage lies in a key the command does not use. The outer object
    // counts as a level, so 15 inner brackets reach the limit of 16 and 16 pass it. The row with a
    // zero byte gives its length, 21, because a plain literal would end at the zero.
    return {
        // connect
        { "ConnectFull", R"({"type":"connect","secret":"AB12CD34","clientPort":5555})", true,
          make(T::connect, [](auto& c) { c.secret = "AB12CD34"; c.clientPort = 5555; }) },
        { "ConnectMissingFields", R"({"type":"connect"})", true, make(T::connect) },
        { "ConnectSecretNotString", R"({"type":"connect","secret":12345678})", true, make(T::connect) },
        { "ConnectPortFraction", R"({"type":"connect","secret":"x","clientPort":80.9})", true,
          make(T::connect, [](auto& c) { c.secret = "x"; c.clientPort = 80; }) },
        { "ConnectPortHuge", R"({"type":"connect","clientPort":1e300})", true,
          make(T::connect, [=](auto& c) { c.clientPort = intMax; }) },
        { "ConnectPortPast64Bits", R"({"type":"connect","clientPort":-99999999999999999999999})", true,
          make(T::connect, [=](auto& c) { c.clientPort = intMin; }) },
        // drawbar: integers clamp to int; ranges are the console's business
        { "DrawbarFull", R"({"type":"drawbar","manual":2,"index":1,"value":7})", true,
          make(T::drawbar, [](auto& c) { c.manual = 2; c.index = 1; c.value = 7; }) },
        { "DrawbarMissing", R"({"type":"drawbar"})", true, make(T::drawbar) },
        { "DrawbarWrongTypes", R"({"type":"drawbar","manual":[1],"index":{"a":1},"value":null})", true, make(T::drawbar) },
        { "DrawbarNumbersAsText", R"({"type":"drawbar","manual":" 1 ","index":"x","value":"nan"})", true,
          make(T::drawbar, [](auto& c) { c.manual = 1; }) },
        { "DrawbarBooleans", R"({"type":"drawbar","manual":true,"index":false,"value":true})", true,
          make(T::drawbar, [](auto& c) { c.manual = 1; c.value = 1; }) },
        { "DrawbarOutOfRange", R"({"type":"drawbar","manual":-3,"index":99,"value":12})", true,
          make(T::drawbar, [](auto& c) { c.manual = -3; c.index = 99; c.value = 12; }) },
        { "DrawbarHuge", R"({"type":"drawbar","value":1e300,"index":-1e300,"manual":1e999})", true,
          make(T::drawbar, [=](auto& c) { c.value = intMax; c.index = intMin; }) },
        { "DrawbarNan", R"({"type":"drawbar","value":nan})", false, {} },
        // percussion, vibrato, leslie: param text and an integer
        { "Percussion", R"({"type":"percussion","param":"decay","value":1})", true,
          make(T::percussion, [](auto& c) { c.param = "decay"; c.value = 1; }) },
        { "PercussionParamNotText", R"({"type":"percussion","param":1,"value":-0.5})", true, make(T::percussion) },
        { "Vibrato", R"({"type":"vibrato","param":"type","value":9})", true,
          make(T::vibrato, [](auto& c) { c.param = "type"; c.value = 9; }) },
        { "Leslie", R"({"type":"leslie","param":"speed","value":-1})", true,
          make(T::leslie, [](auto& c) { c.param = "speed"; c.value = -1; }) },
        { "LeslieEscapedParam", R"({"type":"leslie","param":"sp\u0065ed","value":2})", true,
          make(T::leslie, [](auto& c) { c.param = "speed"; c.value = 2; }) },
        // volume and effect: reals held to 0..1
        { "Volume", R"({"type":"volume","param":"master","value":0.5})", true,
          make(T::volume, [](auto& c) { c.param = "master"; c.realValue = 0.5f; }) },
        { "VolumeAboveRange", R"({"type":"volume","param":"expression","value":1e300})", true,
          make(T::volume, [](auto& c) { c.param = "expression"; c.realValue = 1.0f; }) },
        { "VolumeBelowRange", R"({"type":"volume","param":"swell","value":-2})", true,
          make(T::volume, [](auto& c) { c.param = "swell"; }) },
        { "VolumeOverflowingDouble", R"({"type":"volume","param":"master","value":1e999})", true,
          make(T::volume, [](auto& c) { c.param = "master"; }) },
        { "VolumeMissing", R"({"type":"volume"})", true, make(T::volume) },
        { "Effect", R"({"type":"effect","effect":"reverb","param":"mix","value":0.25})", true,
          make(T::effect, [](auto& c) { c.effect = "reverb"; c.param = "mix"; c.realValue = 0.25f; }) },
        { "EffectWrongTypes", R"({"type":"effect","effect":null,"param":[],"value":"0.75"})", true,
          make(T::effect, [](auto& c) { c.realValue = 0.75f; }) },
        // preset
        { "Preset", R"({"type":"preset","action":"load","manual":1,"index":4})", true,
          make(T::preset, [](auto& c) { c.action = "load"; c.manual = 1; c.index = 4; }) },
        { "PresetHugeIndex", R"({"type":"preset","action":"bank","index":4294967298})", true,
          make(T::preset, [=](auto& c) { c.action = "bank"; c.index = intMax; }) },
        // no fields
        { "Heartbeat", R"({"type":"heartbeat"})", true, make(T::heartbeat) },
        { "RequestStateWithCrLf", "{\"type\":\"request_state\"}\r", true, make(T::requestState) },
        { "SpacesAround", "  { \"type\" : \"heartbeat\" , \"extra\" : [1, {\"a\": []}] }  ", true, make(T::heartbeat) },
        { "RepeatedKeyLastWins", R"({"type":"drawbar","value":1,"value":3})", true,
          make(T::drawbar, [](auto& c) { c.value = 3; }) },
        // refused lines
        { "Blank", "   ", false, {} },
        { "LoneCarriageReturn", "\r", false, {} },
        { "NotJson", "hello", false, {} },
        { "Array", R"([{"type":"heartbeat"}])", false, {} },
        { "UnknownType", R"({"type":"HEARTBEAT"})", false, {} },
        { "TypeNotText", R"({"type":1})", false, {} },
        { "NoType", R"({"value":1})", false, {} },
        { "TrailingText", R"({"type":"heartbeat"} xyz)", false, {} },
        { "TwoObjects", R"({"type":"heartbeat"}{"type":"heartbeat"})", false, {} },
        { "Truncated", R"({"type":"heartbeat")", false, {} },
        { "BadEscape", R"({"type":"heart\qbeat"})", false, {} },
        { "LoneSurrogate", R"({"type":"heartbeat","s":"\ud800"})", false, {} },
        { "EscapedZero", R"({"type":"heartbeat","s":"\u0000"})", false, {} },
        { "RawControlInString", "{\"type\":\"heartbeat\",\"s\":\"a\tb\"}", false, {} },
        { "InvalidUtf8", "{\"type\":\"heartbeat\",\"s\":\"\xC3\x28\"}", false, {} },
        { "OverlongUtf8", "{\"type\":\"heartbeat\",\"s\":\"\xC0\xAF\"}", false, {} },
        { "ZeroByte", std::string("{\"type\":\"heartbeat\"}\0", 21), false, {} },
        { "LeadingZero", R"({"type":"drawbar","value":01})", false, {} },
        { "NestingAtLimit", "{\"type\":\"heartbeat\",\"a\":" + big(15, '[') + big(15, ']') + "}", true, make(T::heartbeat) },
        { "NestingPastLimit", "{\"type\":\"heartbeat\",\"a\":" + big(16, '[') + big(16, ']') + "}", false, {} },
        { "HundredThousandBrackets", big(100000, '['), false, {} },
        { "LineAtCap", "{\"type\":\"heartbeat\",\"p\":\"" + big(RemoteCodec::maxLineBytes - 30, 'x') + "\"}", true, make(T::heartbeat) },
        { "LinePastCap", "{\"type\":\"heartbeat\",\"p\":\"" + big(RemoteCodec::maxLineBytes, 'x') + "\"}", false, {} },
    };
}

// Each row of the table becomes a test of its own, so one bad line does not hide the others.
class RemoteCodecParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RemoteCodecParse, ReadsTheFieldsOfItsType)
{
    const auto& c = GetParam();
    const auto parsed = RemoteCodec::parse(c.line);
    // Stops on a mismatch, since reading the fields of a command that is not there would be
    // undefined.
    ASSERT_EQ(parsed.has_value(), c.accepted);
    if (!parsed)
        return;
    EXPECT_EQ(parsed->type, c.expected.type);
    EXPECT_EQ(parsed->secret, c.expected.secret);
    EXPECT_EQ(parsed->clientPort, c.expected.clientPort);
    EXPECT_EQ(parsed->param, c.expected.param);
    EXPECT_EQ(parsed->effect, c.expected.effect);
    EXPECT_EQ(parsed->action, c.expected.action);
    EXPECT_EQ(parsed->manual, c.expected.manual);
    EXPECT_EQ(parsed->index, c.expected.index);
    EXPECT_EQ(parsed->value, c.expected.value);
    // Exact comparison works for these reals because the rows use values a float holds exactly:
    // 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ(parsed->realValue, c.expected.realValue);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores. The table is built when tests are registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Lines, RemoteCodecParse, testing::ValuesIn(parseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads a written line with a parser independent of the codec, so a mistake shared by the codec's
// reader and writer cannot hide. The checks are EXPECT and not ASSERT because the fatal kind
// cannot be used in a function that returns a value.
juce::var parsedByJuce(const std::string& line)
{
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The first line feed must be the last byte: the receiving side splits on it, so another one
    // inside would break the message in two.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    EXPECT_EQ(line.find('\r'), std::string::npos);
    juce::var v;
    EXPECT_TRUE(juce::JSON::parse(juce::String(line), v).wasOk()) << line;
    EXPECT_NE(v.getDynamicObject(), nullptr) << line;
    return v;
}

// The keys in the order written, as the phone's reader meets them.
juce::StringArray keysOf(const juce::var& v)
{
    juce::StringArray keys;
    // JUCE keeps an object's properties in the order they were parsed, so this list shows the
    // writer's order. A value that is not an object gives an empty list.
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add(p.name.toString());
    return keys;
}

TEST(RemoteCodecWrite, EveryOrganLineReadsBackWithItsKeysInOrder)
{
    struct Case {
        std::string line;
        juce::StringArray keys;
        // The type of each expected value picks the comparison below, so write 1.0 for a real and
        // 1 for an integer; the two are not interchangeable here.
        std::vector<std::pair<const char*, juce::var>> values;
    };
    const std::array<int, 9> pedal { 3, 8, 0, 0, 0, 0, 0, 0, 0 };
    // Knob positions over 127 have no exact decimal or binary form, so they show whether the
    // writer prints enough digits to get the same float back.
    const float mix = 13.0f / 127.0f, expression = 64.0f / 127.0f;
    const std::vector<Case> cases {
        { RemoteCodec::connected(), { "type", "version" }, { { "type", "connected" }, { "version", "1.0" } } },
        { RemoteCodec::invalidSecret(), { "type", "message" }, { { "type", "error" }, { "message", "Invalid secret" } } },
        { RemoteCodec::heartbeatAck(), { "type" }, { { "type", "heartbeat_ack" } } },
        { RemoteCodec::drawbarsState(2, pedal), { "type", "manual", "values" }, { { "type", "state_drawbars" }, { "manual", 2 } } },
        { RemoteCodec::percussionState(true, 0, 1, 0), { "type", "on", "volume", "decay", "harmonic" },
          { { "type", "state_percussion" }, { "on", true }, { "volume", 0 }, { "decay", 1 }, { "harmonic", 0 } } },
        { RemoteCodec::vibratoState(false, true, 5), { "type", "upper", "lower", "vibratoType" },
          { { "type", "state_vibrato" }, { "upper", false }, { "lower", true }, { "vibratoType", 5 } } },
        { RemoteCodec::leslieState(true, 0, false), { "type", "enable", "speed", "brake" },
          { { "type", "state_leslie" }, { "enable", true }, { "speed", 0 }, { "brake", false } } },
        { RemoteCodec::volumesState(1.0f, expression, 1.0f), { "type", "master", "expression", "swell" },
          { { "type", "state_volumes" }, { "master", 1.0 }, { "expression", expression }, { "swell", 1.0 } } },
        { RemoteCodec::effectsState(true, mix, false, 0.0f), { "type", "reverbEnable", "reverbMix", "odEnable", "odAmount" },
          { { "type", "state_effects" }, { "reverbEnable", true }, { "reverbMix", mix }, { "odEnable", false }, { "odAmount", 0.0 } } },
        { RemoteCodec::presetState(3, 1, 1), { "type", "bank", "upper", "lower" },
          { { "type", "state_preset" }, { "bank", 3 }, { "upper", 1 }, { "lower", 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto v = parsedByJuce(c.line);
        EXPECT_EQ(keysOf(v), c.keys);
        for (const auto& [key, expected] : c.values) {
            SCOPED_TRACE(key);
            const auto& got = v[key];
            if (expected.isString()) {
                EXPECT_EQ(got.toString(), expected.toString());
            } else if (expected.isBool()) {
                // A bool must be written as true or false; a 1 or 0 would read back as an integer
                // and fail here.
                ASSERT_TRUE(got.isBool());
                EXPECT_EQ(static_cast<bool>(got), static_cast<bool>(expected));
            } else if (expected.isInt()) {
                // JUCE may hold a parsed whole number in either integer width, so both are
                // accepted.
                ASSERT_TRUE(got.isInt() || got.isInt64());
                EXPECT_EQ(static_cast<int>(got), static_cast<int>(expected));
            } else {
                // Reals read back as the very float the console holds.
                ASSERT_TRUE(got.isDouble());
                EXPECT_EQ(static_cast<float>(static_cast<double>(got)), static_cast<float>(static_cast<double>(expected)));
            }
        }
    }
    // The array is checked on its own, because the comparison above handles single values only.
    // Its uneven start, 3 then 8, also shows a reversed or shifted order.
    const auto drawbars = parsedByJuce(RemoteCodec::drawbarsState(2, pedal))["values"];
    ASSERT_TRUE(drawbars.isArray());
    ASSERT_EQ(drawbars.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(static_cast<int>(drawbars[i]), pedal[static_cast<size_t>(i)]);
}

TEST(RemoteCodecWrite, IntegerLinesHaveTheWritersExactSpacing)
{
    // These compare bytes, spaces after colons and commas included, which reading back through a
    // JSON parser cannot show.
    EXPECT_EQ(RemoteCodec::connected(), "{\"type\": \"connected\", \"version\": \"1.0\"}\n");
    EXPECT_EQ(RemoteCodec::invalidSecret(), "{\"type\": \"error\", \"message\": \"Invalid secret\"}\n");
    EXPECT_EQ(RemoteCodec::heartbeatAck(), "{\"type\": \"heartbeat_ack\"}\n");
    EXPECT_EQ(RemoteCodec::drawbarsState(0, { 8, 8, 8, 0, 0, 0, 0, 0, 1 }),
              "{\"type\": \"state_drawbars\", \"manual\": 0, \"values\": [8, 8, 8, 0, 0, 0, 0, 0, 1]}\n");
    EXPECT_EQ(RemoteCodec::presetState(1, 1, 1), "{\"type\": \"state_preset\", \"bank\": 1, \"upper\": 1, \"lower\": 1}\n");
    // Reals: a whole number keeps a decimal, and none has more than 15 decimals.
    const auto volumes = RemoteCodec::volumesState(1.0f, 1.0f / 127.0f, 0.0f);
    EXPECT_NE(volumes.find("\"master\": 1.0,"), std::string::npos) << volumes;
    EXPECT_NE(volumes.find("\"swell\": 0.0}"), std::string::npos) << volumes;
    // Goes through all 128 knob positions, as the number of decimals needed varies from one to the
    // next.
    for (int knob = 0; knob <= 127; ++knob) {
        const auto line = RemoteCodec::effectsState(true, static_cast<float>(knob) / 127.0f, false, 0.0f);
        // The 13 skipped characters are the quoted key, the colon and the space, so this is the
        // first character of the number.
        const auto at = line.find("\"reverbMix\": ") + 13;
        const auto dot = line.find('.', at);
        const auto end = line.find(',', at);
        // If the number had no decimal point, the search would run on to a later one or find none;
        // either way dot would not lie before the comma.
        ASSERT_LT(dot, end) << line;
        // Counts the digits between point and comma: in "0.5," the point is at 1 and the comma at
        // 3, which gives 3 - 1 - 1 = 1.
        EXPECT_LE(end - dot - 1, 15u) << line;
    }
}

TEST(RemoteCodecNesting, CountsBracketsOutsideStringsOnly)
{
    // The object is one level and the two arrays two more. In the next line the escaped quote does
    // not end the string, so the brackets after it still do not count.
    EXPECT_EQ(RemoteCodec::nestingDepth(R"({"a":[[1]]})", 16), 3);
    EXPECT_EQ(RemoteCodec::nestingDepth(R"({"a":"[[[[\"[[[["})", 16), 1);
    // Closing brackets with nothing open do not take the depth below zero; otherwise the final
    // brace would be hidden behind four negative levels.
    EXPECT_EQ(RemoteCodec::nestingDepth("]]]]{", 16), 1);
    // Counting stops just past the limit, whatever the length.
    EXPECT_EQ(RemoteCodec::nestingDepth(std::string(100000, '['), 16), 17);
}

// Feeds the stream in the given piece sizes and collects the lines.
std::vector<std::string> splitInPieces(const std::string& stream, size_t piece, size_t cap, bool& overflowed)
{
    LineSplitter splitter(cap);
    std::vector<std::string> lines;
    overflowed = false;
    // The last piece may be shorter than the rest: ten bytes in pieces of three go in as 3, 3, 3
    // and 1, which is why the length is the smaller of piece and remainder.
    for (size_t at = 0; at < stream.size(); at += piece) {
        // A refused append ends the run, as a caller would drop the stream; lines taken out before
        // it stay in the result.
        if (!splitter.append(stream.data() + at, std::min(piece, stream.size() - at))) {
            overflowed = true;
            break;
        }
        // Drained after each piece, since one piece may complete several lines or none. An
        // unfinished line stays in the splitter for the next piece.
        while (auto line = splitter.next())
            lines.push_back(*line);
    }
    return lines;
}

TEST(LineSplitterTest, SameLinesWhateverThePieces)
{
    const std::string stream = "{\"type\":\"heartbeat\"}\n\r\n   \nabc\n\n{\"type\":\"request_state\"}\r\npartial";
    // Only the line feed cuts. Carriage returns and blanks stay in the line, an empty line is
    // given as an empty string, and "partial" is missing because its line feed never came.
    const std::vector<std::string> expected { "{\"type\":\"heartbeat\"}", "\r", "   ", "abc", "", "{\"type\":\"request_state\"}\r" };
    // One byte at a time puts a cut between every pair of bytes, "\r\n" included; 4096 delivers
    // the whole stream in one piece.
    for (const size_t piece : { size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096) }) {
        SCOPED_TRACE(piece);
        // Starts as true so that the check below shows the helper really reported no overflow.
        bool overflowed = true;
        EXPECT_EQ(splitInPieces(stream, piece, 64, overflowed), expected);
        EXPECT_FALSE(overflowed);
    }
}

TEST(LineSplitterTest, ALineLongerThanTheCapStopsTheStream)
{
    struct Case {
        const char* name;
        std::string stream;
        size_t piece;
        bool overflows;
    };
    // With a cap of 16, a line of exactly 16 passes whether or not its line feed has come, so the
    // line feed itself does not count. 17 open bytes in pieces of five fail at the fourth append,
    // where 15 + 2 passes the cap. A long line is also caught when it arrives in one piece between
    // short ones, so the cap applies to a line and not to the piece.
    const std::vector<Case> cases {
        { "AtCapEnded", std::string(16, 'x') + "\n", 5, false },
        { "AtCapOpen", std::string(16, 'x'), 5, false },
        { "PastCapOpen", std::string(17, 'x'), 5, true },
        { "PastCapInOnePiece", "a\n" + std::string(17, 'x') + "\nb\n", 100, true },
        { "PastCapAfterShortLines", "a\nb\n" + std::string(17, 'x'), 3, true },
        { "TenMegabytesWithoutLineFeed", std::string(10 << 20, 'x'), 4096, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool overflowed = false;
        splitInPieces(c.stream, c.piece, 16, overflowed);
        EXPECT_EQ(overflowed, c.overflows);
    }
}

// Random bytes with a fixed seed: the codec never crashes, and anything it
// accepts is a known type; lines the splitter gives never pass the cap.
TEST(RemoteCodecRandom, AnyBytesAreRefusedOrReadSafely)
{
    const unsigned seed = 20240521;
    SCOPED_TRACE(seed);
    // The standard fixes this generator's output for a given seed, and the test uses plain
    // remainders instead of library distributions, so a failure can be repeated on another
    // machine.
    std::mt19937 random(seed);
    // Fragments of JSON get further into the parser than pure noise does. They include halves of
    // UTF-8 sequences, a surrogate escape that may stand alone, and a zero byte, which needs the
    // counted constructor to be kept.
    const std::string pieces[] = { "{", "}", "[", "]", "\"", ":", ",", "\\", "\\u", "d800", "\n", "\r", " ", "0", "-",
                                   "1e300", ".5", "true", "null", "\"type\"", "\"connect\"", "\"drawbar\"", "\"value\"",
                                   "\"secret\"", "\xC3", "\xA9", "\xFF", std::string(1, '\0') };
    LineSplitter splitter(RemoteCodec::maxLineBytes);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string chunk;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i)
            chunk += random() % 4 == 0 ? std::string(1, static_cast<char>(random())) : pieces[random() % std::size(pieces)];
        // About one round in three is wrapped as a drawbar line. It parses only if the chunk
        // happens to be a valid value, such as a lone "0", and no unfinished text from earlier
        // rounds is waiting in the splitter.
        if (random() % 3 == 0)
            chunk = "{\"type\":\"drawbar\",\"value\":" + chunk + "}\n";
        // An overlong line would end a real connection; here the splitter is emptied so that the
        // remaining rounds still test something.
        if (!splitter.append(chunk.data(), chunk.size()))
            splitter.clear();
        while (auto line = splitter.next()) {
            // The splitter and the parser share one cap, so a line the splitter lets out is never
            // too long for the parser.
            ASSERT_LE(line->size(), RemoteCodec::maxLineBytes);
            if (const auto c = RemoteCodec::parse(*line)) {
                ++accepted;
                // The range must hold for each accepted command, whatever its type, because the
                // field has a default where the type does not use it. A NaN would fail both
                // comparisons.
                EXPECT_GE(c->realValue, 0.0f);
                EXPECT_LE(c->realValue, 1.0f);
            }
        }
    }
    // Without this the test would also pass if the parser refused everything, and the range checks
    // above would never have run.
    EXPECT_GT(accepted, 0) << "the generator should also make valid lines";
}

} // namespace
