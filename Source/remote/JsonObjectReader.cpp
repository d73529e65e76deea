/*
 * A recursive-descent parser working over one cursor, pos, that only moves forward. take and
 * literal consume text on a match and otherwise leave the cursor alone, so callers can try one
 * form after another. The read methods stop at the first error and may leave the cursor and their
 * output half-way, so results count only after true. Objects and arrays recurse through readValue,
 * which raises the depth by one.
 */
#include "JsonObjectReader.h"

#include <charconv>
#include <limits>

namespace corvanthe {

bool JsonObjectReader::readTopObject(Members& members)
{
    skipSpace();
    if (!readObject(members, 1))
        return false;
    skipSpace();
    return pos == s.size();  // no trailing text
}

bool JsonObjectReader::readObject(Members& members, int depth)
{
    // The top object has depth 1. With a limit of 2, {"a":[1]} is accepted, but {"a":[[1]]} is
    // refused at its inner array.
    if (depth > maxNesting || !take('{'))
        return false;
    skipSpace();
    if (take('}'))
        return true;
    // The empty object was settled above, so a key must follow here, also after each comma;
    // {"a":1,} therefore fails.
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

bool JsonObjectReader::readArray(int depth)
{
    if (depth > maxNesting || !take('['))
        return false;
    skipSpace();
    if (take(']'))
        return true;
    // As with objects, a value must follow each comma, so [1,] fails.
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

bool JsonObjectReader::readValue(Value& v, int depth)
{
    if (pos >= s.size())
        return false;
    const char c = s[pos];
    if (c == '{') {
        Members ignored;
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
    // Anything else must be a number; a stray character fails there for want of a digit.
    return readNumber(v);
}

bool JsonObjectReader::readNumber(Value& v)
{
    const size_t begin = pos;
    take('-');
    // A leading zero stands alone: in 012 the cursor stops before the 1, and the caller then fails
    // because it expects a comma, a closing bracket or the end.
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
        // The spelling decides the kind, not the value: 1e3 is a real and 1000 an integer.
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
    // The loops above have already checked the grammar, so only the range can still make
    // from_chars fail.
    const auto result = std::from_chars(token.data(), token.data() + token.size(), v.real);
    if (result.ec == std::errc::result_out_of_range)
        v.real = std::numeric_limits<double>::infinity();  // counts as absent
    return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
}

std::int64_t JsonObjectReader::saturatedInteger(std::string_view token)
{
    const bool negative = !token.empty() && token.front() == '-';
    std::int64_t value = 0;
    // from_chars leaves value unchanged when the number does not fit, so the sign picks the limit:
    // 9223372036854775808 becomes the int64 maximum.
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return value;
}

bool JsonObjectReader::readString(std::string& out)
{
    if (!take('"'))
        return false;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"')
            return true;
        // Compared as unsigned because char may be signed: the bytes of non-ASCII UTF-8 would then
        // be negative and pass for control characters.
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
    // The text ran out before the closing quote.
    return false;
}

bool JsonObjectReader::readHex4(std::uint32_t& code)
{
    // pos never passes s.size(), so this subtraction cannot wrap.
    if (s.size() - pos < 4)
        return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
        const char h = s[pos++];
        // Each digit pushes the earlier ones up four bits: 00e9 goes through 0, 0 and 0xE to 0xE9.
        code <<= 4;
        if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
        else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
        else return false;
    }
    return true;
}

// \uXXXX, with surrogate pairs; a lone surrogate or \u0000 is refused.
bool JsonObjectReader::readEscapedCodePoint(std::string& out)
{
    std::uint32_t code = 0;
    if (!readHex4(code) || code == 0 || (code >= 0xDC00 && code <= 0xDFFF))
        return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
        std::uint32_t low = 0;
        if (!take('\\') || !take('u') || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    // Encodes as UTF-8 in one to four bytes: 0xE9 becomes C3 A9. Surrogates were refused or joined
    // above, so none reaches the three-byte form.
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

// False when no digit was there, which is what refuses "-", "1." and "1e".
bool JsonObjectReader::digits()
{
    const size_t begin = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        ++pos;
    return pos > begin;
}

bool JsonObjectReader::literal(std::string_view word)
{
    // pos is at most s.size(), so substr cannot throw, and a shorter rest simply compares unequal.
    // Only the prefix is matched: truex fails later, at the caller's next token.
    if (s.substr(pos, word.size()) != word)
        return false;
    pos += word.size();
    return true;
}

bool JsonObjectReader::take(char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void JsonObjectReader::skipSpace()
{
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
}

} // namespace corvanthe
