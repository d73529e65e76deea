// The pairing secret: eight characters of A-Z and 0-9 drawn from the
// operating system's random source, and its comparison.
#pragma once

#include <string>

namespace corvanthe::PairingSecret {

constexpr int length = 8;
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Every character is equally likely (bytes past the last whole multiple of
// 36 are drawn again). Empty only when the random source failed.
std::string generate();

// Constant time in the given text's content: a guess learns nothing from how
// long the comparison took. An empty expected secret matches nothing.
bool matches(const std::string& expected, const std::string& given);

} // namespace corvanthe::PairingSecret
