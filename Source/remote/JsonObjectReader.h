// A strict JSON reader for one object: the remote-control lines are read
// through it. Only the top level's members are kept; nested arrays and
// objects are checked for syntax and kept as "composite". Free of JUCE, so
// the fuzzers build it alone; it must hold against any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvanthe {

class JsonObjectReader {
public:
    // One member value of the top-level object.
    struct Value {
        enum class Kind { null, boolean, integer, real, string, composite };
        Kind kind = Kind::null;
        bool boolean = false;
        std::int64_t integer = 0;  // saturated to the int64 range
        double real = 0.0;         // non-finite when the literal overflowed a double
        std::string text;
    };
    using Members = std::map<std::string, Value>;

    // Nesting past maxNesting is refused, so recursion stays shallow even
    // where no caller counted the brackets first.
    JsonObjectReader(std::string_view text, int nestingLimit) : s(text), maxNesting(nestingLimit) {}

    // The whole text as one object, nothing after it but white space. A
    // repeated key keeps its last value; a string holds no zero byte.
    bool readTopObject(Members& members);
    // The whole text as one JSON number.
    bool readLoneNumber(Value& v) { return readNumber(v) && pos == s.size(); }

    // JSON's white space: the four it allows between tokens.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

private:
    bool readObject(Members& members, int depth);
    bool readArray(int depth);
    bool readValue(Value& v, int depth);
    bool readNumber(Value& v);
    static std::int64_t saturatedInteger(std::string_view token);
    bool readString(std::string& out);
    bool readHex4(std::uint32_t& code);
    bool readEscapedCodePoint(std::string& out);
    bool digits();
    bool literal(std::string_view word);
    bool take(char c);
    void skipSpace();

    std::string_view s;
    const int maxNesting;
    size_t pos = 0;
};

} // namespace corvanthe
