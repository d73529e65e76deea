/*
 * Walks the text one sequence at a time: the lead byte fixes how many continuation bytes must
 * follow, the assembled code point is range-checked, and the first failure rejects the whole text.
 */
#include "Utf8.h"

#include <cstddef>
#include <cstdint>

namespace Utf8 {

bool isValid(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0xC0, 0xC1 and 0xF5 up can only start overlong or too-large forms.
        std::size_t extra;
        std::uint32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Compared with what is left before any continuation byte is read: a lead of 0xC3 as the
        // last byte gives 1 >= 1 and is refused.
        if (extra >= text.size() - i)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // ED A0 80 assembles to 0xD800, a surrogate, and is refused.
        if (extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            return false;
        if (extra == 3 && (code < 0x10000 || code > 0x10FFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace Utf8
