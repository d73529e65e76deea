/*
 * Translates between lines of JSON and the remote protocol's commands and state messages. parse
 * first checks the raw text, then lets JsonObjectReader collect the top object's members in a map,
 * from which the read helpers fill the fields that the command's type uses. A missing or unusable
 * member becomes zero or empty text, whereas a malformed line or an unknown type gives no command
 * at all. In the other direction each message function chains calls on a Line and closes it with
 * end(). Nothing is kept from one call to the next.
 */
#include "RemoteCodec.h"

#include "JsonObjectReader.h"
#include "common/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace corvanthe {
namespace {

// Adds vertical tab and form feed, which JSON does not count as white space, so they may surround
// a line or a number given as text.
bool isTrimmed(char c) { return JsonObjectReader::isSpace(c) || c == '\v' || c == '\f'; }

// The result is a view into the caller's characters, which must outlive it. Text made only of
// space gives an empty view.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

using Value = JsonObjectReader::Value;

// A number given as text ("5", " -2 ") reads as that number, as the JSON
// value's own conversion would; anything else in a string is absent.
std::optional<Value> numberInText(const std::string& text)
{
    Value n;
    if (!JsonObjectReader(trim(text), RemoteCodec::maxNesting).readLoneNumber(n))
        return std::nullopt;
    return n;
}

// Casting a double beyond int's range is undefined, so both ends are tested first; a double holds
// int's limits exactly. NaN would pass both tests, so callers must filter it out. 3.9 gives 3 and
// -3.9 gives -3.
int clampToInt(double d)
{
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);  // toward zero, in range
}

// Integer fields: missing, non-finite or not a number reads 0; a fraction is
// cut toward zero; anything past the int range is clamped.
int readMemberInt(const std::map<std::string, Value>& members, const char* name)
{
    const auto it = members.find(name);
    if (it == members.end())
        return 0;
    // A copy, because a string is replaced by the number it holds: "7" goes on as 7, while "abc"
    // leaves nothing and reads 0.
    std::optional<Value> v = it->second;
    if (v->kind == Value::Kind::string)
        v = numberInText(v->text);
    if (!v)
        return 0;
    switch (v->kind) {
    case Value::Kind::boolean: return v->boolean ? 1 : 0;
    case Value::Kind::integer:
        // The reader's integers are wider than int: 3000000000 becomes 2147483647 here, where a
        // bare cast would change it to another number.
        return static_cast<int>(std::clamp<std::int64_t>(v->integer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case Value::Kind::real: return std::isfinite(v->real) ? clampToInt(v->real) : 0;
    default: return 0;
    }
}

// Real fields of this protocol are all 0..1: clamped there, before anything
// multiplies them; missing, non-finite or not a number reads 0.
float readUnitReal(const std::map<std::string, Value>& members, const char* name)
{
    const auto it = members.find(name);
    if (it == members.end())
        return 0.0f;
    std::optional<Value> v = it->second;
    if (v->kind == Value::Kind::string)
        v = numberInText(v->text);
    if (!v)
        return 0.0f;
    double d = 0.0;
    switch (v->kind) {
    case Value::Kind::boolean: d = v->boolean ? 1.0 : 0.0; break;
    case Value::Kind::integer: d = static_cast<double>(v->integer); break;
    case Value::Kind::real: d = std::isfinite(v->real) ? v->real : 0.0; break;
    default: break;
    }
    // Clamped while still a double, so a huge value such as 1e300 never reaches the cast to float.
    // Percentages are not scaled: 75 reads 1.0.
    return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

// String fields: only a JSON string counts; any other value reads empty.
std::string readText(const std::map<std::string, Value>& members, const char* name)
{
    const auto it = members.find(name);
    return it != members.end() && it->second.kind == Value::Kind::string ? it->second.text : std::string();
}

std::optional<RemoteCommand::Type> typeNamed(const std::string& name)
{
    using T = RemoteCommand::Type;
    static const std::pair<const char*, T> types[] = {
        { "connect", T::connect }, { "drawbar", T::drawbar }, { "percussion", T::percussion },
        { "vibrato", T::vibrato }, { "leslie", T::leslie }, { "volume", T::volume },
        { "effect", T::effect }, { "preset", T::preset }, { "heartbeat", T::heartbeat },
        { "request_state", T::requestState },
    };
    // Names must match exactly, including case: "Drawbar" is unknown and makes parse refuse the
    // line.
    for (const auto& [text, type] : types)
        if (name == text)
            return type;
    return std::nullopt;
}

// Reals as the shortest text that reads back as the same float: at most nine
// significant digits, and a whole number keeps one decimal ("1.0").
std::string realText(float value)
{
    // JSON has no form for infinity or NaN, so they go out as 0.0.
    if (!std::isfinite(value))
        value = 0.0f;
    // The shortest form of a float is well under 32 characters, so the result's error code needs
    // no test.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A text with an exponent, such as 1e+20, is left alone, as adding ".0" after it would break
    // the number.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Field separators as the application's JSON writer puts them.
class Line {
public:
    // The object stays open until end() adds the brace. As type is already in place, each later
    // member can begin with a comma.
    explicit Line(const char* type) { text = "{\"type\": \""; text += type; text += '"'; }
    // The value is inserted as it stands, so it must already be valid JSON.
    Line& raw(const char* name, std::string_view value)
    {
        text += ", \"";
        text += name;
        text += "\": ";
        text += value;
        return *this;
    }
    Line& integer(const char* name, int value) { return raw(name, std::to_string(value)); }
    Line& real(const char* name, float value) { return raw(name, realText(value)); }
    Line& boolean(const char* name, bool value) { return raw(name, boolText(value)); }
    // Only the organ's own fixed texts pass here; none needs escaping. Quoted
    // in place: GCC 12 misreads a chain of string additions as writing past
    // the end of a string.
    Line& string(const char* name, const char* value)
    {
        // raw writes the opening quote as if it were the whole value; the text and the closing
        // quote are added behind it.
        raw(name, "\"");
        text += value;
        text += '"';
        return *this;
    }
    std::string end() { return text + "}\n"; }

private:
    std::string text;
};

} // namespace

// Brackets and braces share one counter, and whether they pair up is left to the parser. {"a":
// ["}"]} gives 2, because the brace inside the string is skipped.
int RemoteCodec::nestingDepth(std::string_view text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash shields just the next character: an escaped quote stays inside the
            // string, while a quote after two backslashes ends it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // One past the limit is enough for parse to refuse the line, so the rest need not be
            // scanned.
            if (deepest > limit)
                return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing mark with nothing open is ignored; a negative count would hide the same
            // amount of nesting later in the text.
            --depth;
        }
    }
    return deepest;
}

std::optional<RemoteCommand> RemoteCodec::parse(std::string_view line)
{
    // Trimmed before the length test, so surrounding space does not count towards maxLineBytes.
    line = trim(line);
    // No zero byte either: the console's text type cannot hold one.
    if (line.empty() || line.size() > maxLineBytes || line.find('\0') != std::string_view::npos || !Utf8::isValid(line)
        || nestingDepth(line, maxNesting) > maxNesting)
        return std::nullopt;

    std::map<std::string, Value> m;
    if (!JsonObjectReader(line, maxNesting).readTopObject(m))
        return std::nullopt;
    const auto type = typeNamed(readText(m, "type"));
    if (!type)
        return std::nullopt;

    RemoteCommand c;
    c.type = *type;
    using T = RemoteCommand::Type;
    // Integers are limited only to the int range here. A manual of 99 passes, and the receiver
    // must refuse it, as RemoteConsole::handleDrawbar does.
    switch (c.type) {
    case T::connect:
        c.secret = readText(m, "secret");
        c.clientPort = readMemberInt(m, "clientPort");
        break;
    case T::drawbar:
        c.manual = readMemberInt(m, "manual");
        c.index = readMemberInt(m, "index");
        c.value = readMemberInt(m, "value");
        break;
    case T::percussion:
    case T::vibrato:
    case T::leslie:
        c.param = readText(m, "param");
        c.value = readMemberInt(m, "value");
        break;
    case T::volume:
        c.param = readText(m, "param");
        c.realValue = readUnitReal(m, "value");
        break;
    case T::effect:
        c.effect = readText(m, "effect");
        c.param = readText(m, "param");
        c.realValue = readUnitReal(m, "value");
        break;
    case T::preset:
        c.action = readText(m, "action");
        c.manual = readMemberInt(m, "manual");
        c.index = readMemberInt(m, "index");
        break;
    case T::heartbeat:
    case T::requestState:
        break;
    }
    return c;
}

std::string RemoteCodec::connected() { return Line("connected").string("version", "1.0").end(); }
std::string RemoteCodec::invalidSecret() { return Line("error").string("message", "Invalid secret").end(); }
std::string RemoteCodec::heartbeatAck() { return Line("heartbeat_ack").end(); }

std::string RemoteCodec::drawbarsState(int manual, const std::array<int, manualDrawbars>& values)
{
    // Built as a JSON array and passed through raw, since string would put quotes around it. All
    // manualDrawbars entries are sent, so a manual with fewer drawbars needs its spare entries
    // filled; RemoteConsole leaves them 0.
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i)
        list += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return Line("state_drawbars").integer("manual", manual).raw("values", list + "]").end();
}

std::string RemoteCodec::percussionState(bool on, int volume, int decay, int harmonic)
{
    return Line("state_percussion").boolean("on", on).integer("volume", volume).integer("decay", decay)
        .integer("harmonic", harmonic).end();
}

std::string RemoteCodec::vibratoState(bool upper, bool lower, int vibratoType)
{
    return Line("state_vibrato").boolean("upper", upper).boolean("lower", lower).integer("vibratoType", vibratoType).end();
}

std::string RemoteCodec::leslieState(bool enable, int speed, bool brake)
{
    return Line("state_leslie").boolean("enable", enable).integer("speed", speed).boolean("brake", brake).end();
}

std::string RemoteCodec::volumesState(float master, float expression, float swell)
{
    // Sent as given apart from NaN and infinity: the clamp to 0..1 applies to what parse reads,
    // not to what goes out.
    return Line("state_volumes").real("master", master).real("expression", expression).real("swell", swell).end();
}

std::string RemoteCodec::effectsState(bool reverbEnable, float reverbMix, bool odEnable, float odAmount)
{
    return Line("state_effects").boolean("reverbEnable", reverbEnable).real("reverbMix", reverbMix)
        .boolean("odEnable", odEnable).real("odAmount", odAmount).end();
}

std::string RemoteCodec::presetState(int bank, int upper, int lower)
{
    // The numbers are not checked here; RemoteConsole sends bank 0 when it has no bank selector.
    return Line("state_preset").integer("bank", bank).integer("upper", upper).integer("lower", lower).end();
}

} // namespace corvanthe
