// Untrusted text is checked before anything decodes it: JUCE decodes broken
// sequences its own way (a stray 0xB7 reads as '7', 0xC1 0x9B as '['), and
// its parsers can step past the end of such a text. No JUCE here, so the
// remote codec can use it too.
#pragma once

#include <string_view>

namespace Utf8 {

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF. A zero byte is U+0000 and valid;
// callers that cannot hold one refuse it themselves.
bool isValid(std::string_view text);

} // namespace Utf8
