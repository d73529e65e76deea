#include "RemoteCodec.h"

#include "common/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace corvanthe {
namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isTrimmed(char c) { return isJsonSpace(c) || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

// One member value of the top-level object. Nested arrays and objects are
// checked for syntax and kept only as "composite": no command field is one.
struct Value {
    enum class Kind { null, boolean, integer, real, string, composite };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;  // saturated to the int64 range
    double real = 0.0;         // non-finite when the literal overflowed a double
    std::string text;
};

// A strict JSON reader for one object. Depth is bounded by the caller's
// pre-scan and again here, so recursion stays shallow.
class Reader {
public:
    explicit Reader(std::string_view text) : s(text) {}

    bool readTopObject(std::map<std::string, Value>& members)
    {
        skipSpace();
        if (!readObject(members, 1))
            return false;
        skipSpace();
        return pos == s.size();  // no trailing text
    }

    bool readLoneNumber(Value& v) { return readNumber(v) && pos == s.size(); }

private:
    bool readObject(std::map<std::string, Value>& members, int depth)
    {
        if (depth > RemoteCodec::maxNesting || !take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            std::string key;
            skipSpace();
            if (!readString(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            Value value;
            if (!readValue(value, depth))
                return false;
            members[key] = std::move(value);  // a repeated key: the last wins
            skipSpace();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool readArray(int depth)
    {
        if (depth > RemoteCodec::maxNesting || !take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            skipSpace();
            Value ignored;
            if (!readValue(ignored, depth))
                return false;
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool readValue(Value& v, int depth)
    {
        if (pos >= s.size())
            return false;
        const char c = s[pos];
        if (c == '{') {
            std::map<std::string, Value> ignored;
            v.kind = Value::Kind::composite;
            return readObject(ignored, depth + 1);
        }
        if (c == '[') {
            v.kind = Value::Kind::composite;
            return readArray(depth + 1);
        }
        if (c == '"') {
            v.kind = Value::Kind::string;
            return readString(v.text);
        }
        if (literal("true")) { v.kind = Value::Kind::boolean; v.boolean = true; return true; }
        if (literal("false")) { v.kind = Value::Kind::boolean; v.boolean = false; return true; }
        if (literal("null")) { v.kind = Value::Kind::null; return true; }
        return readNumber(v);
    }

    bool readNumber(Value& v)
    {
        const size_t begin = pos;
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        bool isInteger = true;
        if (take('.')) {
            isInteger = false;
            if (!digits())
                return false;
        }
        if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
            isInteger = false;
            ++pos;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        const auto token = s.substr(begin, pos - begin);
        if (isInteger) {
            v.kind = Value::Kind::integer;
            v.integer = saturatedInteger(token);
            return true;
        }
        v.kind = Value::Kind::real;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), v.real);
        if (result.ec == std::errc::result_out_of_range)
            v.real = std::numeric_limits<double>::infinity();  // counts as absent
        return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
    }

    static std::int64_t saturatedInteger(std::string_view token)
    {
        const bool negative = !token.empty() && token.front() == '-';
        std::int64_t value = 0;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec == std::errc::result_out_of_range)
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        return value;
    }

    bool readString(std::string& out)
    {
        if (!take('"'))
            return false;
        while (pos < s.size()) {
            const char c = s[pos++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos >= s.size())
                return false;
            const char e = s[pos++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u':
                if (!readEscapedCodePoint(out))
                    return false;
                break;
            default: return false;
            }
        }
        return false;
    }

    bool readHex4(std::uint32_t& code)
    {
        if (s.size() - pos < 4)
            return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s[pos++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return false;
        }
        return true;
    }

    // \uXXXX, with surrogate pairs; a lone surrogate or \u0000 is refused.
    bool readEscapedCodePoint(std::string& out)
    {
        std::uint32_t code = 0;
        if (!readHex4(code) || code == 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        return true;
    }

    bool digits()
    {
        const size_t begin = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        return pos > begin;
    }

    bool literal(std::string_view word)
    {
        if (s.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    bool take(char c)
    {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (pos < s.size() && isJsonSpace(s[pos]))
            ++pos;
    }

    std::string_view s;
    size_t pos = 0;
};

// A number given as text ("5", " -2 ") reads as that number, as the JSON
// value's own conversion would; anything else in a string is absent.
std::optional<Value> numberInText(const std::string& text)
{
    Value n;
    if (!Reader(trim(text)).readLoneNumber(n))
        return std::nullopt;
    return n;
}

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
    std::optional<Value> v = it->second;
    if (v->kind == Value::Kind::string)
        v = numberInText(v->text);
    if (!v)
        return 0;
    switch (v->kind) {
    case Value::Kind::boolean: return v->boolean ? 1 : 0;
    case Value::Kind::integer:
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
    for (const auto& [text, type] : types)
        if (name == text)
            return type;
    return std::nullopt;
}

// Reals as the shortest text that reads back as the same float: at most nine
// significant digits, and a whole number keeps one decimal ("1.0").
std::string realText(float value)
{
    if (!std::isfinite(value))
        value = 0.0f;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Field separators as the application's JSON writer puts them.
class Line {
public:
    explicit Line(const char* type) { text = "{\"type\": \""; text += type; text += '"'; }
    Line& raw(const char* name, const std::string& value)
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
    // Only the organ's own fixed texts pass here; none needs escaping.
    Line& string(const char* name, const char* value) { return raw(name, std::string("\"") + value + "\""); }
    std::string end() { return text + "}\n"; }

private:
    std::string text;
};

} // namespace

int RemoteCodec::nestingDepth(std::string_view text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<RemoteCommand> RemoteCodec::parse(std::string_view line)
{
    line = trim(line);
    // No zero byte either: the console's text type cannot hold one.
    if (line.empty() || line.size() > maxLineBytes || line.find('\0') != std::string_view::npos || !Utf8::isValid(line)
        || nestingDepth(line, maxNesting) > maxNesting)
        return std::nullopt;

    std::map<std::string, Value> m;
    if (!Reader(line).readTopObject(m))
        return std::nullopt;
    const auto type = typeNamed(readText(m, "type"));
    if (!type)
        return std::nullopt;

    RemoteCommand c;
    c.type = *type;
    using T = RemoteCommand::Type;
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

std::string RemoteCodec::drawbarsState(int manual, const std::array<int, 9>& values)
{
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
    return Line("state_volumes").real("master", master).real("expression", expression).real("swell", swell).end();
}

std::string RemoteCodec::effectsState(bool reverbEnable, float reverbMix, bool odEnable, float odAmount)
{
    return Line("state_effects").boolean("reverbEnable", reverbEnable).real("reverbMix", reverbMix)
        .boolean("odEnable", odEnable).real("odAmount", odAmount).end();
}

std::string RemoteCodec::presetState(int bank, int upper, int lower)
{
    return Line("state_preset").integer("bank", bank).integer("upper", upper).integer("lower", lower).end();
}

} // namespace corvanthe
