// The checks that keep untrusted text away from JUCE's parsers where they
// would overflow, loop or read past the end.
#include "FileStore.h"
#include "Utf8.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace FileStore {

namespace {

// Skips a run of digits and says how many count (leading zeros do not).
int skipDigits(const char*& p)
{
    int significant = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (significant > 0 || *p != '0')
            ++significant;
    return significant;
}

// Skips a string from its opening quote past its closing one, as JUCE's
// JSON parser reads it (either quote, backslash escapes).
void skipQuoted(const char*& p)
{
    const char quote = *p;
    for (++p; *p != 0 && *p != quote; ++p)
        if (*p == '\\' && p[1] != 0)
            ++p;
    if (*p != 0)
        ++p;
}

// Whether JUCE's JSON parser can take the text without overflowing. Strings
// are skipped as that parser reads them (either quote, backslash escapes);
// every bracket counts, so the depth is never underestimated.
bool isSafeForJsonParser(const char* p)
{
    int depth = 0;
    while (*p != 0) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            skipQuoted(p);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // After a minus it takes whatever comes next as the first digit.
            if (c == '-') {
                for (++p; *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'; ++p) {}
                if (*p < '0' || *p > '9')
                    return false;
            }
            // Its integer loop takes 18 digits; its double reader keeps an int exponent.
            if (skipDigits(p) > 18)
                return false;
            if (*p == '.') {
                ++p;
                skipDigits(p);
            }
            if (*p == 'e' || *p == 'E') {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                if (skipDigits(p) > 9)
                    return false;
            }
        } else {
            if (c == '[' || c == '{') {
                if (++depth > maxNesting)
                    return false;
            } else if (c == ']' || c == '}') {
                --depth;
            }
            ++p;
        }
    }
    return true;
}

// JUCE's JSON reader keeps the integer part of a number in 64 bits and its
// exponent in an int, so 19 significant digits or a 10-digit exponent
// overflow it. Such a number is written again as d.ddd...e<exponent>, which
// it reads without overflow as (nearly) the same value, the exponent held to
// nine digits (a double is infinite or zero long before). Whoever reads the
// value then clamps it as any number out of range; the rest of the text is
// kept byte for byte.
std::string rewriteLongNumbers(const char* p)
{
    std::string out;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (*p != 0) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            const char* start = p;
            skipQuoted(p);
            out.append(start, p);
            continue;
        }
        if (!isDigit(c)) {
            out += *p++;
            continue;
        }
        const char* start = p;
        while (*p == '0')
            ++p;
        const char* digits = p;
        while (isDigit(*p))
            ++p;
        const std::string integer(digits, p);
        std::string fraction;
        if (*p == '.') {
            const char* first = ++p;
            while (isDigit(*p))
                ++p;
            fraction.assign(first, p);
        }
        long long exponent = 0;
        int exponentDigits = 0;
        if ((*p == 'e' || *p == 'E') && (isDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && isDigit(p[2])))) {
            const char* q = p + 1;
            const bool negative = *q == '-';
            if (*q == '+' || *q == '-')
                ++q;
            constexpr long long limit = 1000000000000LL;
            for (; isDigit(*q); ++q) {
                if (exponentDigits > 0 || *q != '0')
                    ++exponentDigits;
                exponent = std::min(limit, exponent * 10 + (*q - '0'));
            }
            exponent = negative ? -exponent : exponent;
            p = q;
        }
        if (integer.size() <= 18 && exponentDigits <= 9) {
            out.append(start, p);
            continue;
        }
        constexpr long long largestExponent = 999999999;
        if (fraction.find_first_not_of('0') == std::string::npos && integer.empty()) {
            out += '0';
        } else if (integer.size() > 18) {
            out += integer[0];
            out += '.';
            out.append(integer, 1, std::string::npos);
            out += fraction;
            out += 'e';
            out += std::to_string(juce::jlimit(-largestExponent, largestExponent,
                                               exponent + static_cast<long long>(integer.size()) - 1));
        } else {
            out += integer.empty() ? std::string("0") : integer;
            if (!fraction.empty())
                out += "." + fraction;
            out += 'e';
            out += std::to_string(juce::jlimit(-largestExponent, largestExponent, exponent));
        }
    }
    return out;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters JUCE's parser takes in a name (any non-ASCII byte of valid UTF-8 among them).
bool isXmlNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
}

// Whether the text is well-formed XML that JUCE's parser can take: elements
// nest at most maxNesting deep (the parser recurses once per level), and there
// is no document type (its entities expand) and no processing instruction
// inside the root (the parser loops for ever on one followed by text). Only
// well-formed text reaches the parser, so its handling of broken markup never
// matters. What follows the root is ignored, as the parser ignores it.
bool isSafeForXmlParser(const char* p)
{
    const auto skipSpace = [&p] {
        while (isXmlSpace(*p))
            ++p;
    };
    // Past the end of a construct whose opening is `opening` characters long
    // ("<!-->" does not close itself).
    const auto skipPast = [&p](int opening, const char* end) {
        const char* found = std::strstr(p + opening, end);
        p = found != nullptr ? found + std::strlen(end) : nullptr;
        return p != nullptr;
    };
    const auto readName = [&p] {
        const char* start = p;
        while (isXmlNameChar(*p))
            ++p;
        return std::string_view(start, static_cast<size_t>(p - start));
    };
    // &name; &#123; &#x1F;
    const auto skipReference = [&] {
        ++p;
        if (*p == '#') {
            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            const char* digits = p;
            while (hex ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : (*p >= '0' && *p <= '9'))
                ++p;
            if (p == digits)
                return false;
        } else if (readName().empty()) {
            return false;
        }
        return *p++ == ';';
    };

    for (;;) {
        skipSpace();
        if (std::strncmp(p, "<?", 2) == 0) {
            if (!skipPast(2, "?>"))
                return false;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            if (!skipPast(4, "-->"))
                return false;
        } else {
            break;
        }
    }
    if (*p != '<')
        return false;

    std::vector<std::string_view> open;  // the names of the elements open here
    do {
        if (*p == 0) {
            return false;
        } else if (*p == '&') {
            if (!skipReference())
                return false;
        } else if (*p != '<') {
            ++p;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            if (!skipPast(4, "-->"))
                return false;
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            if (!skipPast(9, "]]>"))
                return false;
        } else if (p[1] == '!' || p[1] == '?') {
            return false;
        } else if (p[1] == '/') {
            p += 2;
            const auto name = readName();
            skipSpace();
            if (open.empty() || name != open.back() || *p++ != '>')
                return false;
            open.pop_back();
        } else {
            ++p;
            const auto name = readName();
            if (name.empty())
                return false;
            for (;;) {
                const bool spaced = isXmlSpace(*p);
                skipSpace();
                if (p[0] == '/' && p[1] == '>') {
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    if (static_cast<int>(open.size()) >= maxNesting)
                        return false;
                    open.push_back(name);
                    break;
                }
                if (!spaced || readName().empty())
                    return false;
                skipSpace();
                if (*p++ != '=')
                    return false;
                skipSpace();
                const char quote = *p++;
                if (quote != '"' && quote != '\'')
                    return false;
                while (*p != quote) {
                    if (*p == 0 || *p == '<')
                        return false;
                    if (*p == '&') {
                        if (!skipReference())
                            return false;
                    } else {
                        ++p;
                    }
                }
                ++p;
            }
        }
    } while (!open.empty());
    return true;
}

// Whether nothing but white space follows the first value, found as the
// depth check above finds brackets (strings skipped as JUCE's parser reads
// them). JUCE's parser stops after that value and ignores the rest, so a
// second object or a broken line after a good one would be dropped unsaid.
bool endsAfterFirstValue(const char* p)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    int depth = 0;
    bool opened = false;
    while (*p != 0 && !(opened && depth == 0)) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            skipQuoted(p);
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
            opened = true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
        ++p;
    }
    while (isSpace(*p))
        ++p;
    return *p == 0;
}

int hexValue(const char* p, int digits)
{
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(p[i]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// JUCE writes a character beyond U+FFFF as two \u escapes (a surrogate pair)
// but reads each escape as a character of its own, so such a character never
// survives a round trip. Pairs become the character itself; a lone
// surrogate becomes U+FFFD.
juce::String joinSurrogateEscapes(const juce::String& text)
{
    if (!text.contains("\\u"))
        return text;
    const char* p = text.toRawUTF8();
    std::string out;
    char quote = 0;
    while (*p != 0) {
        const char c = *p;
        if (quote == 0) {
            if (c == '"' || c == '\'')
                quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == '\\' && p[1] == 'u' && hexValue(p + 2, 4) >= 0xD800 && hexValue(p + 2, 4) <= 0xDFFF) {
            const int high = hexValue(p + 2, 4);
            const int low = p[6] == '\\' && p[7] == 'u' ? hexValue(p + 8, 4) : -1;
            if (high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                char utf8[5] = {};
                juce::CharPointer_UTF8(utf8).write(static_cast<juce::juce_wchar>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
                out += utf8;
                p += 12;
            } else {
                out += "\\uFFFD";
                p += 6;
            }
            continue;
        } else if (c == '\\' && p[1] != 0) {
            out += c;
            ++p;
        }
        out += *p++;
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

} // namespace

juce::var parseJsonObject(const juce::String& text)
{
    juce::String ignored;
    return parseJsonObject(text, ignored);
}

juce::var parseJsonObject(const juce::String& text, juce::String& whyNot)
{
    whyNot = "not a JSON object";
    // The text up to its first zero byte: all that JUCE's parsers read.
    if (!Utf8::isValid(text.toRawUTF8()))
        return {};
    auto safe = text;
    if (!isSafeForJsonParser(safe.toRawUTF8())) {
        const auto rewritten = rewriteLongNumbers(safe.toRawUTF8());
        safe = juce::String::fromUTF8(rewritten.data(), static_cast<int>(rewritten.size()));
        if (!isSafeForJsonParser(safe.toRawUTF8()))
            return {};
    }
    juce::var value;
    // getDynamicObject, not isObject: an array counts as an object for the latter.
    if (juce::JSON::parse(joinSurrogateEscapes(safe), value).failed() || value.getDynamicObject() == nullptr)
        return {};
    if (!endsAfterFirstValue(safe.toRawUTF8())) {
        whyNot = "more follows its first object";
        return {};
    }
    whyNot.clear();
    return value;
}

juce::var parseJsonObject(const ReadResult& read, juce::String& whyNot)
{
    if (read.holdsZeroByte()) {
        whyNot = "it holds a zero byte";
        return {};
    }
    return parseJsonObject(read.text(), whyNot);
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    if (!Utf8::isValid(text.toRawUTF8()) || !isSafeForXmlParser(text.toRawUTF8()))
        return nullptr;
    return juce::XmlDocument::parse(text);
}

} // namespace FileStore
