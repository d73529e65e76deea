/*
 * Draws a secret from the system's random bytes by rejection sampling, and compares two secrets
 * without stopping at the first difference.
 */
#include "PairingSecret.h"

#include <cstring>
#include <unistd.h>

namespace corvanthe::PairingSecret {

std::string generate()
{
    constexpr unsigned alphabetSize = 36;
    constexpr unsigned limit = 256 - 256 % alphabetSize;  // 252: bytes from here on would favour some characters
    std::string secret;
    unsigned char bytes[64];
    while (secret.size() < static_cast<size_t>(length)) {
        // getentropy accepts requests of up to 256 bytes. One failure drops what was gathered so
        // far, so a caller never gets a partial secret.
        if (::getentropy(bytes, sizeof bytes) != 0)
            return {};
        for (const unsigned char b : bytes)
            if (b < limit && secret.size() < static_cast<size_t>(length))
                secret.push_back(alphabet[b % alphabetSize]);
    }
    return secret;
}

bool matches(const std::string& expected, const std::string& given)
{
    // A failed generate() leaves an empty secret; without this test an empty guess would match it.
    if (expected.empty())
        return false;
    // Runs over the expected length whatever was given.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

} // namespace corvanthe::PairingSecret
