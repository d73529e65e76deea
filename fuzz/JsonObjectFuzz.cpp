// Feeds arbitrary bytes to the remote lines' JSON reader on its own, with no
// nesting count in front of it: its own depth limit must keep the recursion
// shallow, and nothing deeper may be accepted. What it reads from UTF-8 text
// must be UTF-8 with no zero byte, as the console's texts need.
#include "Source/common/Utf8.h"
#include "Source/remote/JsonObjectReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int nestingLimit = 16;

// Of a text the reader accepted, so its strings are well formed.
int deepestNesting(std::string_view text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

void checkText(std::string_view text, bool inputIsUtf8)
{
    if (text.find('\0') != std::string_view::npos || (inputIsUtf8 && !Utf8::isValid(text)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using corvanthe::JsonObjectReader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool isUtf8 = Utf8::isValid(text);

    JsonObjectReader::Members members;
    if (JsonObjectReader(text, nestingLimit).readTopObject(members)) {
        if (deepestNesting(text) > nestingLimit)
            std::abort();
        for (const auto& [key, value] : members) {
            checkText(key, isUtf8);
            checkText(value.text, isUtf8);
            if (value.kind != JsonObjectReader::Value::Kind::string && !value.text.empty())
                std::abort();
        }
    }

    JsonObjectReader::Value number;
    if (JsonObjectReader(text, nestingLimit).readLoneNumber(number)
        && number.kind != JsonObjectReader::Value::Kind::integer && number.kind != JsonObjectReader::Value::Kind::real)
        std::abort();
    return 0;
}
