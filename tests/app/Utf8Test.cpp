/*
 * Runs Utf8::isValid over one table of byte sequences and compares its answer with the verdict in
 * each row. The accepted rows stand at the ends of the ranges, and the refused ones lie just
 * outside them or break a sequence off.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

// Each edge of the RFC 3629 table, on both sides.
TEST(Utf8, AcceptsExactlyTheWellFormedSequences)
{
    struct Case {
        const char* name;
        // The view carries its length, so a zero byte is part of the text: "a\0b"sv has three
        // bytes, where a plain character pointer would end after the first.
        std::string_view text;
        bool valid;
    };
    // A hex escape takes in every hex digit after it. The stray continuation row therefore splits
    // its literal before "b", which would otherwise join the escape.
    const Case cases[] = {
        { "empty", ""sv, true },
        { "ASCII", "plain text"sv, true },
        { "zero byte", "a\0b"sv, true },
        { "two bytes, lowest and highest", "\xc2\x80 \xdf\xbf"sv, true },
        { "three bytes, lowest and highest", "\xe0\xa0\x80 \xef\xbf\xbf"sv, true },
        { "three bytes around the surrogates", "\xed\x9f\xbf \xee\x80\x80"sv, true },
        { "four bytes, lowest and highest", "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"sv, true },
        { "overlong two bytes", "\xc0\xaf"sv, false },
        { "overlong two bytes from 0xC1", "\xc1\x9b"sv, false },
        { "overlong three bytes", "\xe0\x9f\xbf"sv, false },
        { "overlong four bytes", "\xf0\x8f\xbf\xbf"sv, false },
        { "lowest surrogate", "\xed\xa0\x80"sv, false },
        { "highest surrogate", "\xed\xbf\xbf"sv, false },
        { "above U+10FFFF", "\xf4\x90\x80\x80"sv, false },
        { "lead byte 0xF5", "\xf5\x80\x80\x80"sv, false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80"sv, false },
        { "byte 0xFF", "\xff"sv, false },
        { "truncated at the end", "a\xf0\x9f\x8e"sv, false },
        { "truncated before ASCII", "\xe2\x82x"sv, false },
        { "truncated by a zero byte", "\xc3\0"sv, false },
        { "stray continuation byte", "a\xbf" "b"sv, false },
        { "two leads in a row", "\xc3\xc3\xa9"sv, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8::isValid(c.text), c.valid);
    }
}

} // namespace
